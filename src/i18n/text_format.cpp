/*
 * Fills the numbered placeholders of message texts in a case-blind scan, and spells an integer
 * version in dotted form for the product title.
 */
#include "i18n/text_format.h"

#include <algorithm>

#include "settings/text_case.h"

namespace pictorix {
namespace {

std::string ReplaceIgnoringCase(std::string_view text, std::string_view placeholder,
                                std::string_view value) {
  std::string out;
  out.reserve(text.size());
  // Output is built apart from the input, so an inserted value is not rescanned in this pass; a
  // tail shorter than the placeholder compares unequal and is copied as is.
  size_t pos = 0;
  while (pos < text.size()) {
    if (EqualsIgnoringAsciiCase(text.substr(pos, placeholder.size()), placeholder)) {
      out += value;
      pos += placeholder.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

}  // namespace

std::string FormatText(std::string_view text, std::string_view s1, std::string_view s2,
                       std::string_view s3, std::string_view s4) {
  std::string result(text);
  if (result.empty()) return result;
  const std::string_view placeholders[] = {"%s1%", "%s2%", "%s3%", "%s4%"};
  const std::string_view values[] = {s1, s2, s3, s4};
  // A value given for s1 that holds "%s2%" is itself filled by the later s2 pass.
  for (int k = 0; k < 4; ++k) {
    if (!values[k].empty()) result = ReplaceIgnoringCase(result, placeholders[k], values[k]);
  }
  return result;
}

std::string VersionText(int version) {
  std::string digits = std::to_string(version);
  if (digits.size() >= 1) digits.insert(1, ".");
  if (digits.size() >= 3) digits.insert(3, ".");
  // 310 reads "3.1.0" after the inserts; the trailing zero cuts it to "3.1".
  if (!digits.empty() && digits.back() == '0') digits.resize(std::min<size_t>(3, digits.size()));
  return digits;
}

std::string TitleWithVersion(std::string_view title, int version) {
  return std::string(title) + " " + VersionText(version);
}

}  // namespace pictorix
