#include "selector/zdrpick.h"

int main(int argc, char** argv) {
  return selector::ZdrpickMain(argc, argv);
}
