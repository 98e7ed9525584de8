#include "text/error_log.h"

namespace text {

void AppendErrorLog(const unsigned char* message, std::size_t n, TextWriter& log) {
  chars::ShortString<255> line;
  line.Assign(DateStamp(platform::LocalDate())).Append("  ").Append(message, n);
  log.OpenForAppending("zdr.err");
  log.WriteLine(line);
  log.Close();
}

DateText DateStamp(const platform::Date& date) {
  static constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  DateText stamp;
  if (date.day >= 0 && date.day < 10) stamp.Append('0');
  stamp.AppendNumber(date.day).Append('-');
  stamp.Append(date.month >= 1 && date.month <= 12 ? kMonths[date.month - 1] : "XXX").Append('-');
  chars::ShortString<4> year;
  year.AppendNumber(date.year);  // cut to 4 characters
  stamp.Append(year);
  return stamp;
}

}  // namespace text
