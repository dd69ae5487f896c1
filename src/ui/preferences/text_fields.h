// How the preferences window reads what was typed into its text fields.
#pragma once

#include <QString>
#include <cstdint>

namespace pictorix {

// Spaces trimmed from both ends, then every tab, carriage return and line feed removed, so a
// mask or path pasted with a line break is stored as one line.
QString CleanText(const QString& text);

// A whole number as typed: leading spaces and tabs skipped, one "+" or "-", then "$" and
// hexadecimal digits, "%" and binary digits, or decimal digits, up to the first character that
// does not belong; no digits read as 0. Digits beyond 32 bits wrap around.
int32_t ReadWholeNumber(const QString& text);

}  // namespace pictorix
