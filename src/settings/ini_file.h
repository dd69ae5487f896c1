// Reader and writer for the INI dialect shared by config.ini, command-line profiles and
// language override files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictorix {

// A whole INI file held in memory, read once. Text is UTF-8 internally: a file with the
// UTF-8 byte-order mark is taken as is; a file without it is UTF-8 too when it is well-formed
// UTF-8 (what a text editor saves), and ISO 8859-1 otherwise. A Latin-1 file with accented
// letters is practically never well-formed UTF-8, so the two are told apart safely.
class IniDocument {
 public:
  // Parses text already in memory (bytes as stored on disk).
  static IniDocument Parse(std::string_view bytes);
  // Reads and parses a file; nothing when it cannot be opened.
  static std::optional<IniDocument> Load(const std::string& path);

  bool HasGroup(std::string_view group) const;
  // The raw value of a key (leading blanks already removed), looked up in the first group of
  // that name and only up to the next group header; the first matching key wins. Names
  // compare without regard to ASCII letter case.
  std::optional<std::string> Raw(std::string_view group, std::string_view key) const;

  // Typed readers with the reader's default for a missing key.
  int32_t ReadInt(std::string_view group, std::string_view key, int32_t fallback) const;
  float ReadFloat(std::string_view group, std::string_view key, float fallback) const;
  // Text values lose their leading and trailing blanks.
  std::string ReadText(std::string_view group, std::string_view key,
                       std::string_view fallback) const;

  // Every key of a group in file order (first group of that name only).
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view group) const;

 private:
  struct Line {
    bool isGroup = false;
    std::string name;   // group name or key
    std::string value;  // key lines only
  };
  std::vector<Line> lines_;
};

// The value encodings, exposed for the callers that parse option values the same way.
int32_t ParseLeadingInt(std::string_view text);
float ParseIniFloat(std::string_view text);
std::string FormatIniFloat(float value);

// Builds INI text the way the program writes it: CR LF line ends, "key = value" lines.
class IniWriter {
 public:
  void ByteOrderMarkLine();  // the UTF-8 byte-order mark followed by an empty line
  void Group(std::string_view name);
  void Comment(std::string_view text);  // ";", one space, the text
  void Key(std::string_view key, std::string_view value);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Writes bytes to a temporary file beside `path` and renames it over `path`, so readers see
// either the old file or the whole new one. False when anything fails; the old file is then
// untouched and no temporary file is left behind. `beforeRename` lets tests stop the write at
// its most fragile moment: returning false abandons it there.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         const std::function<bool()>& beforeRename = {});

}  // namespace pictorix
