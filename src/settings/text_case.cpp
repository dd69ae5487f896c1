#include "settings/text_case.h"

#include <locale.h>
#include <wctype.h>

namespace pictorix {
namespace {

// glibc's C.UTF-8 locale carries the Unicode case tables whatever locale the user runs in.
// Made once, kept for the life of the process; when it is missing, only ASCII letters change.
locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

// The code point of the well-formed UTF-8 sequence at `text[at]` and its length; length 0 when
// the bytes there are not one.
struct Decoded {
  char32_t code = 0;
  size_t length = 0;
};

Decoded DecodeAt(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {};
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

enum class Case { Upper, Lower };

char32_t MapCase(char32_t code, Case to) {
  const locale_t locale = UnicodeLocale();
  if (locale == locale_t{}) {
    if (code >= 0x80) return code;
    return static_cast<unsigned char>(to == Case::Upper ? AsciiUpper(static_cast<char>(code))
                                                        : AsciiLower(static_cast<char>(code)));
  }
  const wint_t mapped = to == Case::Upper ? towupper_l(static_cast<wint_t>(code), locale)
                                          : towlower_l(static_cast<wint_t>(code), locale);
  return static_cast<char32_t>(mapped);
}

// Maps the first character to `first` and the rest to `rest`. Bytes that are not well-formed
// UTF-8 are kept as they are, so a name never loses a byte.
std::string MapText(std::string_view text, Case first, Case rest) {
  std::string out;
  out.reserve(text.size());
  bool atFirst = true;
  for (size_t at = 0; at < text.size();) {
    const Decoded decoded = DecodeAt(text, at);
    if (decoded.length == 0) {
      out += text[at++];
    } else {
      AppendUtf8(out, MapCase(decoded.code, atFirst ? first : rest));
      at += decoded.length;
    }
    atFirst = false;
  }
  return out;
}

}  // namespace

std::string ToUpperText(std::string_view text) { return MapText(text, Case::Upper, Case::Upper); }
std::string ToLowerText(std::string_view text) { return MapText(text, Case::Lower, Case::Lower); }
std::string TitleCaseText(std::string_view text) { return MapText(text, Case::Upper, Case::Lower); }

size_t Utf8SequenceLength(std::string_view text, size_t at) { return DecodeAt(text, at).length; }

bool IsWellFormedUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace pictorix
