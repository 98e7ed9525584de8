#include "selector/zdrpick.h"

int main(int argc, char** argv) {
  selector::ZdrpickMain(argc, argv);
}
