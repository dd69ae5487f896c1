/*
 * Reads a list file line by line. The constructor leaves the stream past any byte-order mark,
 * FindNul scans ahead and then returns to where it began, and Next consumes one line per call.
 */
#include "input/list_file.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "settings/path_text.h"

namespace pictorix {
namespace {

size_t ByteOrderMarkLength(std::string_view head) {
  // Longer marks come before the two-byte marks that share their first bytes, so a four-byte mark
  // is not taken for a two-byte one.
  constexpr std::string_view kMarks[] = {
      {"\x00\x00\xFE\xFF", 4}, {"\xFF\xFE\x00\x00", 4}, {"\xEF\xBB\xBF", 3},
      {"\xFE\xFF", 2},         {"\xFF\xFE", 2},
  };
  for (std::string_view mark : kMarks) {
    if (head.substr(0, mark.size()) == mark) return mark.size();
  }
  return 0;
}

}  // namespace

ListFileReader::ListFileReader(std::istream& in) : in_(in) {
  const std::streampos start = in_.tellg();
  char head[4] = {};
  in_.read(head, sizeof head);
  const size_t mark = ByteOrderMarkLength({head, static_cast<size_t>(in_.gcount())});
  // A file shorter than four bytes sets eof and fail; clearing them lets the seek succeed.
  in_.clear();
  in_.seekg(start + static_cast<std::streamoff>(mark));
}

std::optional<int64_t> ListFileReader::FindNul() {
  const std::streampos start = in_.tellg();
  std::vector<char> block(64 * 1024);
  std::optional<int64_t> found;
  int64_t offset = start;
  while (!found &&
         in_.read(block.data(), static_cast<std::streamsize>(block.size())).gcount() > 0) {
    const auto got = static_cast<size_t>(in_.gcount());
    if (const void* nul = std::memchr(block.data(), '\0', got)) {
      found = offset + (static_cast<const char*>(nul) - block.data());
    }
    offset += static_cast<int64_t>(got);
  }
  in_.clear();
  in_.seekg(start);
  return found;
}

bool ListFileReader::Next(std::string& line) {
  raw_.clear();
  bool any = false;
  for (std::istream::int_type c; (c = in_.get()) != std::istream::traits_type::eof();) {
    // A lone line end still counts, so an empty line returns true, and a last line without an end
    // is returned too.
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      if (in_.peek() == '\n') in_.get();
      break;
    }
    raw_ += static_cast<char>(c);
  }
  line.assign(TrimSpaces(raw_));
  return any;
}

}  // namespace pictorix
