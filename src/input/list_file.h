// The text of a list file, one path per line, as the list import reads it.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace pictorix {

// Reads UTF-8 text whose lines end in LF, CR LF or CR. A byte-order mark at the start (UTF-8,
// UTF-16 or UTF-32) is skipped and what follows is still read as UTF-8: lists saved by editors
// that add one read like any other.
class ListFileReader {
 public:
  // Reads `in` from where it stands now, which is taken to be the start of the file.
  explicit ListFileReader(std::istream& in);

  // Where the first NUL byte after the byte-order mark stands, as an offset in the file; nothing
  // when there is none. Lines are read afterwards as if it had not been asked.
  std::optional<int64_t> FindNul();

  // The next line without its line end, trimmed of spaces (tabs stay), possibly empty; false
  // once the text is used up.
  bool Next(std::string& line);

 private:
  std::istream& in_;
  std::string raw_;
};

}  // namespace pictorix
