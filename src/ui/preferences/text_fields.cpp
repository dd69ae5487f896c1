#include "ui/preferences/text_fields.h"

#include "cli/options.h"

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

// Typed numbers follow the same rule as the console's integer options.
int32_t ReadWholeNumber(const QString& text) { return ParseOptionInteger(text.toStdString()); }

}  // namespace pictorix
