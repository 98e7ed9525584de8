#include "converters/up3/zdrup3.h"

int main(int argc, char** argv) {
  converters::up3::Zdrup3Main(argc, argv);
}
