#include "converters/up2/zdrup2.h"

int main(int argc, char** argv) {
  converters::up2::Zdrup2Main(argc, argv);
}
