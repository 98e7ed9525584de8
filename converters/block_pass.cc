#include "converters/block_pass.h"

#include <array>
#include <bit>
#include <cstring>

#include "text/console.h"

namespace converters {
namespace {

using text::kCR;
using text::kLF;

// Whether a control character (below 0x1B) ends a line or the file.
constexpr bool IsLineStop(unsigned char control) {
  constexpr std::uint32_t kStops = 1u << kCR | 1u << kLF | 1u << text::kEndOfFileMark;
  return (kStops >> control) & 1;
}

void WriteDots(std::size_t n) {
  static constexpr std::array<char, 512> kDots = [] {
    std::array<char, 512> dots{};
    dots.fill('.');
    return dots;
  }();
  while (n > 0) {
    std::size_t take = n < kDots.size() ? n : kDots.size();
    text::console::Write(kDots.data(), take);
    n -= take;
  }
}

// The one-line path, for every line the pass does not settle in the buffer.
void ConvertOne(const RuleData& rule, Line& line, text::TextWriter& output, LineCounts& counts) {
  bool changed = rule.convert(line);
  text::console::WriteChar('.');
  output.WriteLine(line);
  ++counts.read;
  if (changed) ++counts.converted;
}

ScanMarks MarksOf(const RuleData& rule) {
  // A CR stands in for a mark not needed: it never lies inside a line.
  ScanMarks marks;
  marks.bytes[0] = rule.first_of_count > 0 ? rule.first_of[0].from : kCR;
  marks.bytes[1] = rule.first_of_count > 1 ? rule.first_of[1].from : marks.bytes[0];
  return marks;
}

// What the scan found in the buffer: one bit a byte.
class Bits {
 public:
  static constexpr std::size_t kMaxBytes = 64 * 1024;

  // Scans the first n bytes (at most kMaxBytes).
  void Scan(ScanFunction scan, const ScanMarks& marks, const unsigned char* bytes, std::size_t n) {
    std::size_t whole = n / 64;
    scan(bytes, whole, marks, controls_, marks_);
    std::size_t words = whole;
    if (n % 64 != 0) {
      // The scan reads whole chunks; the last bytes go through a copy.
      unsigned char tail[64] = {};
      std::memcpy(tail, bytes + 64 * whole, n % 64);
      scan(tail, 1, marks, controls_ + whole, marks_ + whole);
      std::uint64_t valid = (std::uint64_t{1} << (n % 64)) - 1;
      controls_[whole] &= valid;
      marks_[whole] &= valid;
      ++words;
    }
    // A look-up reads one word past the bytes.
    controls_[words] = marks_[words] = 0;
  }

  // The first control character, or mark, in [from, to); `to` if none.
  std::size_t FirstControl(std::size_t from, std::size_t to) const {
    return First(controls_, from, to);
  }
  std::size_t FirstMark(std::size_t from, std::size_t to) const { return First(marks_, from, to); }

 private:
  static std::size_t First(const std::uint64_t* bits, std::size_t from, std::size_t to) {
    // Lines are short: mostly the word of `from` or the next one tells,
    // and which of them is picked without a branch.
    for (; from < to; from = from / 64 * 64 + 128) {
      std::size_t word = from / 64;
      std::uint64_t here = bits[word] & (~std::uint64_t{0} << (from % 64));
      std::uint64_t next = bits[word + 1];
      if ((here | next) == 0) continue;
      std::uint64_t in_next = 0 - static_cast<std::uint64_t>(here == 0);  // all ones or none
      std::uint64_t found = here | (next & in_next);                      // not 0
      std::size_t at = word * 64 + static_cast<std::size_t>(in_next & 64) +
                       static_cast<std::size_t>(__builtin_ctzll(found));
      return at < to ? at : to;
    }
    return to;
  }

  std::uint64_t controls_[kMaxBytes / 64 + 1];
  std::uint64_t marks_[kMaxBytes / 64 + 1];
};

// The lines of the input's buffer that go to the output as they are but
// for a few bytes, gathered until they go into the output's buffer in one
// piece; and the dots and counts of all lines converted, kept until a
// write to a file might come.
class Run {
 public:
  Run(const unsigned char* input, text::TextWriter& output, LineCounts& counts)
      : input_(input), output_(output), counts_(counts) {}

  // Gathers from `at` in the input's buffer on.
  void Restart(std::size_t at) {
    start_ = at;
    room_ = output_.Room();
  }
  // Whether a line of `length` bytes at `at` goes in without a write.
  bool Fits(std::size_t at, std::size_t length) const { return at - start_ + length + 2 <= room_; }

  void Change(std::size_t at, unsigned char to) {
    change_at_[changes_] = static_cast<std::uint32_t>(at - start_);
    change_to_[changes_] = to;
    ++changes_;
  }
  // Counts a gathered line, which ends before `next`.
  void AddLine(bool changed, std::size_t next) {
    Count(changed);
    if (changes_ + kMaxChangesPerLine > kMaxChanges) PutUpTo(next);
  }

  // Puts the lines gathered so far, which end at `at`, into the output's
  // buffer.
  void PutUpTo(std::size_t at) {
    if (at > start_) {
      unsigned char* out = output_.Put(input_ + start_, at - start_);
      for (std::size_t i = 0; i < changes_; ++i) out[change_at_[i]] = change_to_[i];
    }
    changes_ = 0;
    Restart(at);
  }

  // Converts one line with the rule, and gathers again after it.
  void ConvertWithRule(const RuleData& rule, Line& line, std::size_t next) {
    Count(rule.convert(line));
    // Every dot so far comes before the output is written to its file.
    if (line.size() + 2 > output_.Room()) WriteDotsAndCounts();
    output_.WriteLine(line);
    Restart(next);
  }

  void WriteDotsAndCounts() {
    WriteDots(lines_);
    counts_.read = static_cast<std::uint16_t>(counts_.read + lines_);
    counts_.converted = static_cast<std::uint16_t>(counts_.converted + changed_);
    lines_ = changed_ = 0;
  }

 private:
  // A line takes at most one change for its first byte and one for each
  // byte of which the first becomes another.
  static constexpr std::size_t kMaxChangesPerLine = 1 + RuleData::kMaxFirstOf;
  static constexpr std::size_t kMaxChanges = 128;

  void Count(bool changed) {
    ++lines_;
    changed_ += changed ? 1 : 0;
  }

  const unsigned char* input_;
  text::TextWriter& output_;
  LineCounts& counts_;
  std::size_t start_ = 0;
  std::size_t room_ = 0;
  std::size_t lines_ = 0;
  std::size_t changed_ = 0;
  std::size_t changes_ = 0;
  std::uint32_t change_at_[kMaxChanges];
  unsigned char change_to_[kMaxChanges];
};

// Converts the lines at the start of the input's buffer up to the first
// that ends with an end mark or does not end inside the buffer (nor, after
// a CR, does the byte that might be its LF). Returns whether it took any.
bool ConvertBuffered(const RuleData& rule, ScanFunction scan, const ScanMarks& marks,
                     text::TextReader& input, text::TextWriter& output, LineCounts& counts) {
  std::span<const unsigned char> buffered = input.Buffered();
  const unsigned char* in = buffered.data();
  const std::size_t end = buffered.size() < Bits::kMaxBytes ? buffered.size() : Bits::kMaxBytes;
  Bits bits;
  bits.Scan(scan, marks, in, end);
  Run run(in, output, counts);
  run.Restart(0);

  std::size_t line = 0;  // where the next line begins
  while (line < end) {
    // Its end: a CR, an LF or an end mark; other control characters are
    // part of the line.
    std::size_t at = bits.FirstControl(line, end);
    while (at < end && !IsLineStop(in[at])) at = bits.FirstControl(at + 1, end);
    if (at == end || in[at] == text::kEndOfFileMark) break;
    std::size_t next = at + 1;
    if (in[at] == kCR) {
      if (next == end) break;  // its LF may be in the next block
      if (in[next] == kLF) ++next;
    }

    const std::size_t length = at - line;
    const FirstByte& first = rule.first_byte[in[line]];
    if (length == 0 || length > Line::kCapacity || next != at + 2 ||
        first.action == FirstByte::kRule || !run.Fits(line, length)) {
      // The rule makes this line: its length may change, it is cut, its
      // line end is not CR LF, or the output has to be written before it.
      run.PutUpTo(line);
      Line made;
      made.Assign(in + line, length);  // what passes 255 bytes is lost
      run.ConvertWithRule(rule, made, next);
    } else {
      bool changed = false;
      if (first.action == FirstByte::kReplace) {
        run.Change(line, first.to);
        changed = true;
      }
      if (rule.first_of_count > 0) {
        unsigned seen = 0;
        for (std::size_t m = bits.FirstMark(line, at); m < at; m = bits.FirstMark(m + 1, at)) {
          const unsigned which = in[m] == rule.first_of[0].from ? 0 : 1;
          if (seen & (1u << which)) continue;
          seen |= 1u << which;
          run.Change(m, rule.first_of[which].to);
          changed = true;
        }
      }
      run.AddLine(changed, next);
    }
    line = next;
  }
  run.PutUpTo(line);
  run.WriteDotsAndCounts();
  input.Take(line);
  return line > 0;
}

}  // namespace

LineCounts ConvertLines(const RuleData& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line) {
  return ConvertLines(rule, input, output, first_line, FastestByteScan());
}

LineCounts ConvertLines(const RuleData& rule, text::TextReader& input, text::TextWriter& output,
                        const Line* first_line, ScanFunction scan) {
  LineCounts counts;
  Line line;
  if (first_line != nullptr) {
    line = *first_line;
    ConvertOne(rule, line, output, counts);
  }
  const ScanMarks marks = MarksOf(rule);
  while (!input.AtEnd()) {
    if (ConvertBuffered(rule, scan, marks, input, output, counts)) continue;
    input.ReadLine(line);
    ConvertOne(rule, line, output, counts);
  }
  return counts;
}

}  // namespace converters
