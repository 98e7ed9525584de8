// Which entry of a directory a name the programs formed stands for: the
// entry of exactly that name; otherwise the first, in byte order, that is
// equal to it once both are upper-cased by the code page's rule; otherwise
// none, and the name is used as it was formed. Every half of the seam that
// reads names from a directory picks the entry with this one rule.
#pragma once

#include <cstddef>
#include <cstring>

#include "chars/case_map.h"

namespace chars {

class NameMatch {
 public:
  // The longest name a directory entry can have.
  static constexpr std::size_t kCapacity = 255;

  // The formed name is n bytes at `formed`, which must outlive the match.
  NameMatch(const char* formed, std::size_t n) : formed_(formed), n_(n) {}

  // Offers one entry of the directory, NUL-terminated; they may come in
  // any order.
  void Offer(const char* entry) {
    if (exact_ || n_ > kCapacity || !SameInUpperCase(entry)) return;
    bool exact = std::memcmp(entry, formed_, n_) == 0;
    if (exact || !found_ || std::memcmp(entry, best_, n_) < 0) {
      std::memcpy(best_, entry, n_);  // equal in upper case, so of the same length
      best_[n_] = 0;
      found_ = true;
      exact_ = exact;
    }
  }

  bool Found() const { return found_; }
  // The entry picked, n bytes (and a NUL); only when Found().
  const char* Best() const { return best_; }

 private:
  bool SameInUpperCase(const char* entry) const {
    for (std::size_t i = 0; i < n_; ++i) {
      if (entry[i] == 0) return false;
      if (UpCaseChar(static_cast<unsigned char>(entry[i])) !=
          UpCaseChar(static_cast<unsigned char>(formed_[i])))
        return false;
    }
    return entry[n_] == 0;
  }

  const char* formed_;
  std::size_t n_;
  bool found_ = false;
  bool exact_ = false;
  char best_[kCapacity + 1] = {};
};

}  // namespace chars
