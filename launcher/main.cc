#include "launcher/zdrbox.h"

int main(int argc, char** argv) {
  launcher::ZdrboxMain(argc, argv);
}
