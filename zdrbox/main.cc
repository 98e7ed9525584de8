/*
 * Hands the arguments to ZdrboxMain, which ends the process with its own status.
 */
#include "zdrbox/zdrbox.h"

int main(int argc, char** argv) {
  zdrbox::ZdrboxMain(argc, argv);
}
