/*
 * Passes the command line to Zdrup2Main, which ends the program itself.
 */
#include "zdrup2/zdrup2.h"

int main(int argc, char** argv) {
  zdrup2::Zdrup2Main(argc, argv);
}
