/*
 * Hands the arguments to ZdrpickMain, which ends the process through run::ExitProgram.
 */
#include "zdrpick/zdrpick.h"

int main(int argc, char** argv) {
  zdrpick::ZdrpickMain(argc, argv);
}
