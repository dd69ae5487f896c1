#include "platform/draw_qt.h"

#include <FreeImage.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPoint>
#include <QPolygon>
#include <QString>
#include <algorithm>
#include <bit>
#include <vector>

#include "platform/draw_font.h"
#include "platform/draw_gui.h"

namespace pictorix {
namespace {

// QImage's ARGB32 pixels are 32-bit words 0xAARRGGBB; in memory on a little-endian machine that
// is B, G, R, A, the order of FreeImage's 32-bit bitmaps, so pixels copy as they are.
static_assert(std::endian::native == std::endian::little);
static_assert(FI_RGBA_BLUE == 0 && FI_RGBA_GREEN == 1 && FI_RGBA_RED == 2 && FI_RGBA_ALPHA == 3);

QColor ToQColor(DrawColor color) { return QColor(color.red, color.green, color.blue, color.alpha); }

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A font is held as what it was made from, and a QFont is built where it is used: QFont shares
// its resolved glyph engines between copies, which must not be touched from two threads.
class QtFont final : public DrawFont {
 public:
  QtFont(QString family, int pixelSize, int flags, GuiApplicationHold gui)
      : family_(std::move(family)), pixelSize_(pixelSize), flags_(flags), gui_(std::move(gui)) {}

  QFont Make(TextRendering rendering) const {
    QFont font(family_);
    font.setPixelSize(pixelSize_);
    font.setBold((flags_ & kFontBold) != 0);
    font.setItalic((flags_ & kFontItalic) != 0);
    font.setUnderline((flags_ & kFontUnderline) != 0);
    font.setStrikeOut((flags_ & kFontStrikeOut) != 0);
    font.setStyleStrategy(rendering == TextRendering::Raster ? QFont::NoAntialias
                                                             : QFont::PreferAntialias);
    return font;
  }

  Extent MeasureRaster(std::string_view line) const override {
    const QFontMetrics metrics(Make(TextRendering::Raster));
    return {metrics.horizontalAdvance(ToQString(line)), metrics.height()};
  }

  double MeasureVector(std::string_view line) const override {
    return QFontMetricsF(Make(TextRendering::Vector)).horizontalAdvance(ToQString(line));
  }

  std::string Family() const override { return family_.toStdString(); }

 private:
  QString family_;
  int pixelSize_;
  int flags_;
  GuiApplicationHold gui_;  // fonts live no longer than the GUI application
};

class QtCanvas final : public Canvas {
 public:
  QtCanvas(QImage image, bool hasAlpha) : image_(std::move(image)), hasAlpha_(hasAlpha) {}

  const QImage& Image() const { return image_; }

  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  bool HasAlpha() const override { return hasAlpha_; }

  void FillRect(int x, int y, int width, int height, DrawColor color, Blend blend) override {
    if (width < 1 || height < 1) return;
    QPainter painter(&image_);
    SetBlend(painter, blend);
    painter.fillRect(x, y, width, height, ToQColor(color));
  }

  void FillPolygon(std::span<const DrawPoint> corners, DrawColor color) override {
    QPolygon polygon;
    for (const DrawPoint& corner : corners) polygon << QPoint(corner.x, corner.y);
    QPainter painter(&image_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToQColor(color));
    painter.drawPolygon(polygon);
  }

  void DrawCanvas(const Canvas& source, int opacity) override {
    const auto* qtSource = dynamic_cast<const QtCanvas*>(&source);
    if (qtSource == nullptr) return;
    QPainter painter(&image_);
    painter.setOpacity(std::clamp(opacity, 0, 255) / 255.0);
    painter.drawImage(0, 0, qtSource->image_);
  }

  void DrawText(const DrawFont& font, std::string_view line, int x, int y, DrawColor color,
                TextRendering rendering, Blend blend) override {
    const auto* qtFont = dynamic_cast<const QtFont*>(&font);
    if (qtFont == nullptr) return;
    const QFont face = qtFont->Make(rendering);
    QPainter painter(&image_);
    SetBlend(painter, blend);
    painter.setRenderHint(QPainter::TextAntialiasing, rendering == TextRendering::Vector);
    painter.setFont(face);
    painter.setPen(ToQColor(color));
    // Both renderings stand on the raster baseline, so a line's box is the same in either.
    painter.drawText(QPoint(x, y + QFontMetrics(qtFont->Make(TextRendering::Raster)).ascent()),
                     ToQString(line));
  }

  void ToGrey() override {
    image_.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < image_.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
      for (int x = 0; x < image_.width(); ++x) {
        const QRgb pixel = row[x];
        const int grey = (77 * qRed(pixel) + 150 * qGreen(pixel) + 29 * qBlue(pixel)) >> 8;
        row[x] = qRgba(grey, grey, grey, qAlpha(pixel));
      }
    }
  }

  Bitmap ToBitmap() const override {
    const int width = image_.width();
    const int height = image_.height();
    Bitmap bitmap = Adopt(FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK,
                                             FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!bitmap) return bitmap;
    const bool premultiplied = image_.format() == QImage::Format_ARGB32_Premultiplied;
    // FreeImage keeps its rows bottom-up, with straight alpha.
    for (int y = 0; y < height; ++y) {
      const auto* source = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
      auto* target = reinterpret_cast<QRgb*>(FreeImage_GetScanLine(bitmap.get(), height - 1 - y));
      if (premultiplied) {
        std::transform(source, source + width, target, [](QRgb p) { return qUnpremultiply(p); });
      } else {
        std::copy(source, source + width, target);
      }
    }
    return bitmap;
  }

 private:
  static void SetBlend(QPainter& painter, Blend blend) {
    painter.setCompositionMode(blend == Blend::Replace ? QPainter::CompositionMode_Source
                                                       : QPainter::CompositionMode_SourceOver);
  }

  // Drawn canvases are premultiplied: Qt's text drawing only blends glyph edges correctly there
  // (on straight ARGB32 it leaves premultiplied values behind). Pictures stay as decoded.
  QImage image_;
  bool hasAlpha_;
};

class QtDrawing final : public DrawingFacility {
 public:
  std::unique_ptr<Canvas> CreateCanvas(int width, int height) const override {
    if (width < 1 || height < 1) return nullptr;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return nullptr;
    image.fill(Qt::transparent);
    return std::make_unique<QtCanvas>(std::move(image), true);
  }

  std::unique_ptr<Canvas> LoadPicture(const std::string& path) const override {
    QImageReader reader(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    QImage picture = reader.read();
    if (picture.isNull()) return nullptr;
    const bool hasAlpha = picture.hasAlphaChannel();
    picture.convertTo(QImage::Format_ARGB32);
    if (picture.isNull()) return nullptr;
    return std::make_unique<QtCanvas>(std::move(picture), hasAlpha);
  }
};

}  // namespace

const DrawingFacility& QtDrawingFacility() {
  static const QtDrawing drawing;
  return drawing;
}

std::unique_ptr<DrawFont> CreateDrawFont(const std::string& family, int points, int flags) {
  int pixelSize = FontPixelSize(points);
  if (pixelSize < 1) pixelSize = FontPixelSize(DefaultFontPoints());
  // Decided before Qt is started: a run refused for its font never needs the GUI layer. Qt is
  // given the family already resolved, so what is drawn is what the run reports.
  const std::string resolved = ResolveFontFamily(family);
  if (resolved.empty()) return nullptr;
  GuiApplicationHold gui = HoldGuiApplication();
  if (!gui) return nullptr;
  return std::make_unique<QtFont>(
      QString::fromUtf8(resolved.data(), static_cast<qsizetype>(resolved.size())), pixelSize, flags,
      std::move(gui));
}

}  // namespace pictorix
