/*
 * Reads text fields. CleanText trims spaces from both ends and strips tabs and line breaks.
 * ReadWholeNumber parses a signed decimal, "$" hex or "%" binary number, stopping at the first
 * character that is not a digit of its base.
 */
#include "ui/prefs/text_fields.h"

namespace pictorix {

QString CleanText(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first] == ' ') ++first;
  while (last > first && text[last - 1] == ' ') --last;
  QString cleaned = text.mid(first, last - first);
  cleaned.remove('\t');
  cleaned.remove('\r');
  cleaned.remove('\n');
  return cleaned;
}

int32_t ReadWholeNumber(const QString& text) {
  qsizetype pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  uint32_t base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos < text.size() && text[pos] == '%') {
    base = 2;
    ++pos;
  }
  uint32_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char16_t c = text[pos].unicode();
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') v = c - 'A' + 10;
    // "%102" reads 1 and 0, then stops at 2, giving 2; "-$1F" gives -31.
    if (v < 0 || static_cast<uint32_t>(v) >= base) break;
    value = value * base + static_cast<uint32_t>(v);
  }
  // Negating in unsigned arithmetic wraps modulo 2^32.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

}  // namespace pictorix
