/*
 * Reads the program's INI dialect into a flat list of group and key lines, answers keyed lookups
 * from that list, converts numbers to and from their INI text, builds INI text for saving, and
 * writes a file through a temporary file and a rename. Load gathers the bytes, Parse picks the
 * encoding and splits lines, and each reader walks the stored lines again every time it is asked.
 * IniWriter produces lines that Parse reads back to the same keys and values.
 */
#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "settings/path_text.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// ISO 8859-1: every byte is the character of that code.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes) {
  // A leading byte-order mark is dropped so the first line starts with its own text; without the
  // mark, bytes that are not well-formed UTF-8 are converted from Latin-1.
  std::string text = bytes.starts_with(kUtf8Bom) ? std::string(bytes.substr(kUtf8Bom.size()))
                     : IsWellFormedUtf8(bytes)   ? std::string(bytes)
                                                 : Latin1ToUtf8(bytes);
  IniDocument doc;
  size_t pos = 0;
  // `<=` lets text that ends without a line end still have its last line read; empty text makes
  // one pass with an empty line.
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = TrimLeft(std::string_view(text).substr(pos, end - pos));
    // CR LF is one line end; a lone CR or LF is one too.
    pos = end + 1;
    // For "a\r\nb" the first line ends at index 1 and pos skips both 1 and 2, so no empty line
    // appears between them.
    if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;

    // Blank and comment lines keep no record; only group and key lines are stored.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      // Without a closing ']' the rest of the line becomes the name; text after ']' is dropped.
      name = name.substr(0, name.find(']'));
      doc.lines_.push_back({true, std::string(name), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;  // neither key, comment nor group: ignored
    // Key names lose trailing blanks; values lose only leading ones (the line was already trimmed
    // on the left), so trailing blanks stay until ReadText trims them: "a = b " stores "a" and "b
    // ".
    doc.lines_.push_back({false, std::string(TrimRight(line.substr(0, eq))),
                          std::string(TrimLeft(line.substr(eq + 1)))});
  }
  return doc;
}

std::optional<IniDocument> IniDocument::Load(const std::string& path) {
  // Plain reads: a folder or a failing disk then ends in an error code, where a stream buffer
  // would throw out of the middle of the read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  // Chunks of 64 KiB on the stack; the whole file is gathered into `bytes` before parsing.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried; any other error discards what was read.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return Parse(bytes);
}

bool IniDocument::HasGroup(std::string_view group) const {
  for (const Line& line : lines_) {
    if (line.isGroup && EqualsIgnoringAsciiCase(line.name, group)) return true;
  }
  return false;
}

// Collects the keys of the first matching group; the next group header after it ends the walk, so
// a later group of the same name is never reached.
std::vector<std::pair<std::string, std::string>> IniDocument::Entries(
    std::string_view group) const {
  std::vector<std::pair<std::string, std::string>> result;
  bool inGroup = false;
  for (const Line& line : lines_) {
    if (line.isGroup) {
      if (inGroup) break;
      inGroup = EqualsIgnoringAsciiCase(line.name, group);
    } else if (inGroup) {
      result.emplace_back(line.name, line.value);
    }
  }
  return result;
}

std::optional<std::string> IniDocument::Raw(std::string_view group, std::string_view key) const {
  bool inGroup = false;
  for (const Line& line : lines_) {
    if (line.isGroup) {
      if (inGroup) return std::nullopt;  // only the first group of a name is consulted
      inGroup = EqualsIgnoringAsciiCase(line.name, group);
    } else if (inGroup && EqualsIgnoringAsciiCase(line.name, key)) {
      return line.value;
    }
  }
  return std::nullopt;
}

int32_t IniDocument::ReadInt(std::string_view group, std::string_view key, int32_t fallback) const {
  auto raw = Raw(group, key);
  // A key that is present but not numeric gives 0, not the fallback; the fallback is used only
  // when the key is missing. ReadFloat behaves the same way.
  return raw ? ParseLeadingInt(*raw) : fallback;
}

float IniDocument::ReadFloat(std::string_view group, std::string_view key, float fallback) const {
  auto raw = Raw(group, key);
  return raw ? ParseIniFloat(*raw) : fallback;
}

std::string IniDocument::ReadText(std::string_view group, std::string_view key,
                                  std::string_view fallback) const {
  auto raw = Raw(group, key);
  return raw ? std::string(TrimRight(TrimLeft(*raw))) : std::string(fallback);
}

// Optional sign, then digits up to the first non-digit: "42px" gives 42, "-7" gives -7, and "" or
// "abc" gives 0. No blanks are skipped, so " 5" gives 0.
int32_t ParseLeadingInt(std::string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // Digits beyond 32 bits wrap around rather than fail: the value is only ever used as read.
  uint32_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10u + static_cast<uint32_t>(text[pos] - '0');
  }
  // Negation is done in unsigned arithmetic and cast back, so "-2147483648" comes out as the
  // smallest int32_t.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

float ParseIniFloat(std::string_view text) {
  // The special words are matched case-insensitively as prefixes of the text, in the spellings
  // FormatIniFloat writes.
  if (EqualsIgnoringAsciiCase(text.substr(0, 9), "+Infinity")) return INFINITY;
  if (EqualsIgnoringAsciiCase(text.substr(0, 9), "-Infinity")) return -INFINITY;
  if (EqualsIgnoringAsciiCase(text.substr(0, 3), "NaN")) return NAN;
  size_t pos = 0;
  bool negative = false;
  // The sign is removed by hand because from_chars does not accept a leading '+'.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  // The decimal point is always ".", whatever the process locale says.
  double value = 0.0;
  // Fixed format reads no exponent: "1e5" gives 1. Text with no number at all gives 0.
  auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value,
                                   std::chars_format::fixed);
  if (ec != std::errc() && ec != std::errc::result_out_of_range) return 0.0f;
  (void)end;
  return static_cast<float>(negative ? -value : value);
}

// Six decimals, always with '.': 0.5f is "0.500000". NaN and the infinities use the words
// ParseIniFloat recognises, so values read back as written.
std::string FormatIniFloat(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Infinity" : "-Infinity";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::fixed, 6);
  if (ec != std::errc()) return "0.000000";
  return std::string(buffer, end);
}

// Each writer method appends one whole line ending in CR LF to text_; Text() returns everything
// built so far.
void IniWriter::ByteOrderMarkLine() {
  text_ += kUtf8Bom;
  text_ += "\r\n";
}

void IniWriter::Group(std::string_view name) {
  text_ += '[';
  text_ += name;
  text_ += "]\r\n";
}

void IniWriter::Comment(std::string_view text) {
  text_ += "; ";
  text_ += text;
  text_ += "\r\n";
}

// The spaces around '=' do no harm on reading, since Parse trims blanks on both sides of it.
void IniWriter::Key(std::string_view key, std::string_view value) {
  text_ += key;
  text_ += " = ";
  text_ += value;
  text_ += "\r\n";
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         const std::function<bool()>& beforeRename) {
  const std::string folder = FolderPart(path);
  // The temporary file sits in the target's own folder, so the rename stays within one file
  // system: "/home/u/config.ini" gives "/home/u/.config.ini.XXXXXX", a bare "config.ini" gives
  // "./.config.ini.XXXXXX", and mkstemp fills in the X's.
  std::string temp =
      (folder.empty() ? std::string("./") : folder) + "." + FileNamePart(path) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;

  // Keep the permissions of the file being replaced; a new file gets the usual 0644.
  struct stat old {};
  // `& 07777` keeps the permission and special bits and drops the file-type bits of st_mode.
  fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);

  bool ok = true;
  size_t written = 0;
  while (ok && written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      written += static_cast<size_t>(n);
  }
  // The data is flushed before the rename, so the target name is not switched over until the new
  // contents have been handed to the disk.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && beforeRename && !beforeRename()) ok = false;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
  // On any failure the temporary file is removed; the target is untouched because rename is the
  // only step that changes it.
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace pictorix
