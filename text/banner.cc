#include "text/banner.h"

#include "run/console.h"

namespace text {

void WriteBanner(const char* product_line) {
  run::console::WriteLine(product_line);
  run::console::WriteLine("Portable edition for POSIX and Windows systems.");
  run::console::WriteLine("Free software for the system operators who still run the door.");
}

}  // namespace text
