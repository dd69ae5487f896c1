// The pictures the window shows: three sets by picture key, plus the banner and the logo.
#pragma once

#include <QIcon>
#include <QImage>
#include <map>
#include <string>
#include <string_view>

namespace pictorix {

struct IconSets {
  using Set = std::map<std::string, QImage, std::less<>>;
  Set buttons;  // large pictures of image buttons
  Set menu;     // menu icons and the small panel buttons, always 16 pixels
  Set toolbar;  // main toolbar icons, at the "UI Size" pixels
  QImage banner;
  QImage logo;

  static QIcon Icon(const Set& set, std::string_view key) {
    const auto found = set.find(key);
    return found == set.end() ? QIcon() : QIcon(QPixmap::fromImage(found->second));
  }
};

// The program's own icon (the picture the desktop entry installs), for its windows' title bars.
inline QIcon ApplicationIcon() { return QIcon(QStringLiteral(":/pictorix/pictorix.svg")); }

}  // namespace pictorix
