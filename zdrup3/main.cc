/*
 * Passes the command line to Zdrup3Main, which ends the program itself.
 */
#include "zdrup3/zdrup3.h"

int main(int argc, char** argv) {
  zdrup3::Zdrup3Main(argc, argv);
}
