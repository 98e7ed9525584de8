// The banner that opens the programs' runs and makes up their version text:
// the program's product line and the two credit lines all three share.
#pragma once

namespace text {

void WriteBanner(const char* product_line);

}  // namespace text
