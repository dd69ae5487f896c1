// Pictures and archives the window tests build for themselves.
#pragma once

#include <QBuffer>
#include <QImage>
#include <string>

#include "ui/main/theme_archive.h"

namespace pictorix::testing {

inline std::string PngBytes(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace pictorix::testing
