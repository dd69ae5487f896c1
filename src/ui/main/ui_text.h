// The one way the window front end turns a language entry into a caption.
#pragma once

#include <QString>
#include <string_view>

#include "i18n/language_table.h"

namespace pictorix {

inline QString UiText(const LanguageTable& language, std::string_view group, std::string_view key) {
  return QString::fromStdString(language.LookupText(group, key));
}

}  // namespace pictorix
