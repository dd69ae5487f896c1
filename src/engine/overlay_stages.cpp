#include "engine/overlay_stages.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "engine/geometry_stages.h"
#include "engine/text_watermark.h"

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

bool FitsInt(int64_t value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

}  // namespace

Bitmap FrameStage(Bitmap image, const Settings& settings, RunState&,
                  const ConversionContext& context, int width, int height) {
  if (settings.doFrame == 0) return image;
  image = Ensure24Bits(std::move(image));
  if (settings.doFrame != 1 || !image || context.drawing == nullptr) return image;

  std::unique_ptr<Canvas> frame = context.drawing->CreateCanvas(width, height);
  if (!frame) return image;
  const int w = width;
  const int h = height;
  const int l = FrameWidth(settings.solidLeft);
  const int r = FrameWidth(settings.solidRight);
  const int t = FrameWidth(settings.solidTop);
  const int b = FrameWidth(settings.solidBottom);
  const DrawColor left = DrawColorFromHex(settings.solidLeftColor, 255);
  const DrawColor right = DrawColorFromHex(settings.solidRightColor, 255);
  const DrawColor top = DrawColorFromHex(settings.solidTopColor, 255);
  const DrawColor bottom = DrawColorFromHex(settings.solidBottomColor, 255);

  // The corner squares catch the pixels along the diagonal seams that neither mitred side
  // covers; the sides are painted over them.
  frame->FillRect(0, 0, l, t, top);
  frame->FillRect(w - r, 0, r, t, right);
  frame->FillRect(w - r, h - b, r, b, bottom);
  frame->FillRect(0, h - b, l, b, left);
  frame->FillPolygon(std::array<DrawPoint, 4>{{{0, 0}, {w, 0}, {w - r, t}, {l, t}}}, top);
  frame->FillPolygon(std::array<DrawPoint, 4>{{{w, 0}, {w, h}, {w - r, h - b}, {w - r, t}}}, right);
  frame->FillPolygon(std::array<DrawPoint, 4>{{{w, h}, {0, h}, {l, h - b}, {w - r, h - b}}},
                     bottom);
  frame->FillPolygon(std::array<DrawPoint, 4>{{{0, h}, {0, 0}, {l, t}, {l, h - b}}}, left);

  // The opacity applies to the finished frame, so the overlapping corner pieces do not show
  // through one another. At full opacity the second layer would be an exact copy.
  if (settings.solidOpacity < 255) {
    std::unique_ptr<Canvas> faded = context.drawing->CreateCanvas(width, height);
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

Bitmap WatermarkStage(Bitmap image, const Settings& settings, RunState& state,
                      const ConversionContext& context, int width, int height) {
  if (settings.doWatermark == 0) return image;
  image = Ensure24Bits(std::move(image));
  if (!image || context.drawing == nullptr) return image;

  Bitmap mark;
  if (settings.doWatermark == 1) {
    mark = RenderTextWatermark(settings, state, context);
  } else if (settings.doWatermark == 2) {
    mark = RenderImageWatermark(settings, *context.drawing);
  }
  if (!mark) return image;

  const Placement placement = PlacementFor(settings);
  if (placement.rotation >= 1 && placement.rotation <= 359) {
    mark = Adopt(FreeImage_Rotate(mark.get(), placement.rotation, nullptr));
    if (!mark) return image;
  }

  // The free area is the inside of the frame when the watermark keeps to the frame.
  int64_t areaWidth = width;
  int64_t areaHeight = height;
  int64_t shiftX = 0;
  int64_t shiftY = 0;
  if (settings.doFrame != 0 && placement.boundary == 1) {
    areaWidth = int64_t{width} - settings.solidLeft - settings.solidRight;
    areaHeight = int64_t{height} - settings.solidTop - settings.solidBottom;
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
    if (right <= 0 || bottom <= 0) return nullptr;
    mark =
        Adopt(FreeImage_Copy(mark.get(), 0, 0, static_cast<int>(right), static_cast<int>(bottom)));
    if (!mark) return nullptr;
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
  x += shiftX;
  y += shiftY;

  const Bitmap canvas =
      Adopt(FreeImage_AllocateT(FIT_BITMAP, width, height, static_cast<int>(BppOf(mark))));
  if (!canvas) return image;
  // A position outside the canvas (only negative offsets lead there) pastes nothing and the
  // photograph comes back as it was.
  if (FitsInt(x) && FitsInt(y)) {
    FreeImage_Paste(canvas.get(), mark.get(), static_cast<int>(x), static_cast<int>(y), 255);
  }
  mark.reset();
  return CompositeOver(std::move(image), canvas);
}

}  // namespace pictorix
