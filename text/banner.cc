#include "text/banner.h"

#include "text/console.h"

namespace text {

void WriteBanner(const char* product_line) {
  console::WriteLine(product_line);
  console::WriteLine("Portable edition for POSIX and Windows systems.");
  console::WriteLine("Free software for the system operators who still run the door.");
}

}  // namespace text
