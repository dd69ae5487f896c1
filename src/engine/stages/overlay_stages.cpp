#include "engine/stages/overlay_stages.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "engine/stages/geometry_stages.h"
#include "engine/stages/text_watermark.h"

namespace pictorix {

DrawColor DrawColorFromHex(std::string_view hex, int alpha) {
  const uint32_t color = ParseHexColor(hex);
  return {static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
          static_cast<uint8_t>((color >> 16) & 0xFF),
          static_cast<uint8_t>(std::clamp(alpha, 0, 255))};
}

namespace {

Bitmap Ensure24Bits(Bitmap image) {
  if (!image || BppOf(image) == 24) return image;
  return To24Bits(std::move(image));
}

// The overlay's alpha decides, pixel by pixel, how much of it covers the photograph. The
// photograph is released; a failed composite leaves nothing to continue with.
Bitmap CompositeOver(Bitmap photograph, const Bitmap& overlay) {
  return Adopt(FreeImage_Composite(overlay.get(), FALSE, nullptr, photograph.get()));
}

// The placement settings of the watermark type in use: those of "Text ..." for the text, those
// of "Image ..." for the picture.
struct Placement {
  int position = 8;
  int64_t xOffset = 0;
  int64_t yOffset = 0;
  int boundary = 0;
  int rotation = 0;
};

Placement PlacementFor(const Settings& settings) {
  if (settings.doWatermark == 1) {
    return {settings.textPosition, settings.textXOffset, settings.textYOffset,
            settings.textBoundary, settings.textRotation};
  }
  return {settings.imagePosition, settings.imageXOffset, settings.imageYOffset,
          settings.imageBoundary, settings.watermarkImageRotation};
}

// Widths beyond any image's size draw the same as the size itself; keeping them near it keeps
// the corner arithmetic and the drawing coordinates in range for absurd requests.
int FrameWidth(int32_t width) {
  constexpr int32_t kLimit = 1 << 20;
  return std::clamp(width, -kLimit, kLimit);
}

}  // namespace

Bitmap FrameStage(Bitmap image, const Settings& settings, const ConversionContext& context,
                  const PageWindow& page) {
  if (settings.doFrame == 0) return image;
  image = Ensure24Bits(std::move(image));
  if (settings.doFrame != 1 || !image || context.drawing == nullptr) return image;

  // The band's own canvas, the page's frame drawn on it shifted up by the band's first row.
  const int rows = HeightOf(image);
  std::unique_ptr<Canvas> frame = context.drawing->CreateCanvas(page.width, rows);
  if (!frame) return image;
  const int w = page.width;
  const int h = page.height;
  const int l = FrameWidth(settings.solidLeft);
  const int r = FrameWidth(settings.solidRight);
  const int t = FrameWidth(settings.solidTop);
  const int b = FrameWidth(settings.solidBottom);
  const int dy = -page.top;
  const DrawColor left = DrawColorFromHex(settings.solidLeftColor, 255);
  const DrawColor right = DrawColorFromHex(settings.solidRightColor, 255);
  const DrawColor top = DrawColorFromHex(settings.solidTopColor, 255);
  const DrawColor bottom = DrawColorFromHex(settings.solidBottomColor, 255);
  const auto at = [dy](int x, int y) { return DrawPoint{x, y + dy}; };

  // The corner squares catch the pixels along the diagonal seams that neither mitred side
  // covers; the sides are painted over them.
  frame->FillRect(0, dy, l, t, top);
  frame->FillRect(w - r, dy, r, t, right);
  frame->FillRect(w - r, h - b + dy, r, b, bottom);
  frame->FillRect(0, h - b + dy, l, b, left);
  frame->FillPolygon(std::array<DrawPoint, 4>{{at(0, 0), at(w, 0), at(w - r, t), at(l, t)}}, top);
  frame->FillPolygon(std::array<DrawPoint, 4>{{at(w, 0), at(w, h), at(w - r, h - b), at(w - r, t)}},
                     right);
  frame->FillPolygon(std::array<DrawPoint, 4>{{at(w, h), at(0, h), at(l, h - b), at(w - r, h - b)}},
                     bottom);
  frame->FillPolygon(std::array<DrawPoint, 4>{{at(0, h), at(0, 0), at(l, t), at(l, h - b)}}, left);

  // The opacity applies to the finished frame, so the overlapping corner pieces do not show
  // through one another. At full opacity the second layer would be an exact copy.
  if (settings.solidOpacity < 255) {
    std::unique_ptr<Canvas> faded = context.drawing->CreateCanvas(page.width, rows);
    if (!faded) return image;
    faded->DrawCanvas(*frame, settings.solidOpacity);
    frame = std::move(faded);
  }
  const Bitmap overlay = frame->ToBitmap();
  frame.reset();
  if (!overlay) return image;
  return CompositeOver(std::move(image), overlay);
}

Bitmap RenderImageWatermark(const Settings& settings, const DrawingFacility& drawing) {
  std::unique_ptr<Canvas> picture = drawing.LoadPicture(settings.image);
  if (!picture) return nullptr;
  std::unique_ptr<Canvas> canvas = drawing.CreateCanvas(picture->Width(), picture->Height());
  if (!canvas) return nullptr;
  // A picture without transparency is faded over black, so it darkens but stays opaque.
  if (!picture->HasAlpha()) {
    canvas->FillRect(0, 0, canvas->Width(), canvas->Height(), DrawColor{0, 0, 0, 255});
  }
  if (settings.imageGreyscale != 0) picture->ToGrey();
  canvas->DrawCanvas(*picture, settings.imageOpacity);
  return canvas->ToBitmap();
}

bool WatermarkStage::Prepare(const Settings& settings, RunState& state,
                             const ConversionContext& context, const PageWindow& page) {
  prepared_ = true;
  Bitmap mark;
  if (settings.doWatermark == 1) {
    mark = RenderTextWatermark(settings, state, context);
  } else if (settings.doWatermark == 2) {
    mark = RenderImageWatermark(settings, *context.drawing);
  }
  if (!mark) return true;

  const Placement placement = PlacementFor(settings);
  if (placement.rotation >= 1 && placement.rotation <= 359) {
    mark = Adopt(FreeImage_Rotate(mark.get(), placement.rotation, nullptr));
    if (!mark) return true;
  }

  // The free area is the inside of the frame when the watermark keeps to the frame.
  int64_t areaWidth = page.width;
  int64_t areaHeight = page.height;
  int64_t shiftX = 0;
  int64_t shiftY = 0;
  if (settings.doFrame != 0 && placement.boundary == 1) {
    areaWidth = int64_t{page.width} - settings.solidLeft - settings.solidRight;
    areaHeight = int64_t{page.height} - settings.solidTop - settings.solidBottom;
    shiftX = settings.solidLeft;
    shiftY = settings.solidTop;
  }

  // Whatever the anchor, the part that would reach past the free area by the offsets is cut
  // off at the right and bottom.
  const int64_t x0 = placement.xOffset;
  const int64_t y0 = placement.yOffset;
  int64_t markWidth = WidthOf(mark);
  int64_t markHeight = HeightOf(mark);
  if (areaWidth < markWidth + x0 || areaHeight < markHeight + y0) {
    const int64_t right = areaWidth < markWidth + x0 ? areaWidth - x0 : markWidth;
    const int64_t bottom = areaHeight < markHeight + y0 ? areaHeight - y0 : markHeight;
    // Nothing left of the watermark: the page cannot be converted as asked.
    if (right <= 0 || bottom <= 0) return false;
    mark =
        Adopt(FreeImage_Copy(mark.get(), 0, 0, static_cast<int>(right), static_cast<int>(bottom)));
    if (!mark) return false;
    markWidth = right;
    markHeight = bottom;
  }

  // The anchors run left to right, then top to bottom: the column picks x, the row picks y.
  // Centred and middle positions ignore the offset; integer halves truncate toward zero.
  int64_t x = 0;
  int64_t y = 0;
  if (placement.position >= 0 && placement.position <= 8) {
    const int64_t columnX[] = {x0, (areaWidth - markWidth) / 2, areaWidth - markWidth - x0};
    const int64_t rowY[] = {y0, (areaHeight - markHeight) / 2, areaHeight - markHeight - y0};
    x = columnX[placement.position % 3];
    y = rowY[placement.position / 3];
  }
  x_ = x + shiftX;
  y_ = y + shiftY;
  mark_ = std::move(mark);
  return true;
}

Bitmap WatermarkStage::operator()(Bitmap image, const Settings& settings, RunState& state,
                                  const ConversionContext& context, const PageWindow& page) {
  if (settings.doWatermark == 0) return image;
  image = Ensure24Bits(std::move(image));
  if (!image || context.drawing == nullptr) return image;
  if (!prepared_) vanished_ = !Prepare(settings, state, context, page);
  if (vanished_) return nullptr;
  if (!mark_) return image;

  const int rows = HeightOf(image);
  const Bitmap canvas =
      Adopt(FreeImage_AllocateT(FIT_BITMAP, page.width, rows, static_cast<int>(BppOf(mark_))));
  if (!canvas) return image;
  // The watermark is pasted only where it lies wholly on the page (a position outside it, to
  // which only negative offsets lead, pastes nothing and the photograph stays as it was); of it,
  // the rows that fall on this band.
  const int64_t markWidth = WidthOf(mark_);
  const int64_t markHeight = HeightOf(mark_);
  const bool onPage =
      x_ >= 0 && y_ >= 0 && x_ + markWidth <= page.width && y_ + markHeight <= page.height;
  const int64_t first = std::max<int64_t>(y_, page.top);
  const int64_t last = std::min<int64_t>(y_ + markHeight, int64_t{page.top} + rows);
  if (onPage && first < last) {
    const Bitmap part =
        first == y_ && last == y_ + markHeight
            ? Adopt(FreeImage_Clone(mark_.get()))
            : Adopt(FreeImage_Copy(mark_.get(), 0, static_cast<int>(first - y_),
                                   static_cast<int>(markWidth), static_cast<int>(last - y_)));
    if (part) {
      FreeImage_Paste(canvas.get(), part.get(), static_cast<int>(x_),
                      static_cast<int>(first - page.top), 255);
    }
  }
  return CompositeOver(std::move(image), canvas);
}

}  // namespace pictorix
