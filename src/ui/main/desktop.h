// The primary desktop's usable extent, where defaults centre the main window.
#pragma once

#include <QGuiApplication>
#include <QScreen>

#include "settings/settings.h"

namespace pictorix {

inline DesktopExtent PrimaryDesktop() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->availableGeometry();
  return {area.width(), area.height()};
}

}  // namespace pictorix
