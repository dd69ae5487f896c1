#include "engine/stages/geometry_stages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace pictorix {
namespace {

// Resolves a requested size against the current one: unit 0 is pixels, unit 1 percent.
int TargetSize(int32_t value, int8_t unit, int current) {
  switch (unit) {
    case 0:
      return value;
    case 1: {
      // Halves go to the even neighbour (the default rounding mode): 50 % of 1001 is 500.
      const double size = std::nearbyint(static_cast<double>(value) / 100.0 * current);
      // Absurd percentages must not overflow; any size this large fails in the rescale anyway.
      return static_cast<int>(std::clamp(size, -1.0, static_cast<double>(INT_MAX)));
    }
    default:
      return 0;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two characters read as a hexadecimal literal that stops at the first non-digit.
uint32_t HexPair(char high, char low) {
  const int first = HexDigit(high);
  if (first < 0) return 0;
  const int second = HexDigit(low);
  return second < 0 ? static_cast<uint32_t>(first) : static_cast<uint32_t>(first * 16 + second);
}

// A right-angle turn counter-clockwise of any whole-byte pixel type, moving each pixel's bytes
// as they are. FreeImage's own turn refuses some of the types a page may be decoded to (double
// samples among them), and a turn needs no arithmetic on the samples.
Bitmap TurnPixelsCounterClockwise(const Bitmap& image, int degrees) {
  const int width = WidthOf(image);
  const int height = HeightOf(image);
  const bool quarter = degrees % 180 != 0;
  const int turnedWidth = quarter ? height : width;
  const int turnedHeight = quarter ? width : height;
  Bitmap turned = Adopt(FreeImage_AllocateT(FreeImage_GetImageType(image.get()), turnedWidth,
                                            turnedHeight, BppOf(image)));
  if (!turned) return turned;
  const size_t pixelBytes = static_cast<size_t>(BppOf(image) / 8);
  // Rows counted from the top; FreeImage keeps them bottom-up.
  auto pixel = [pixelBytes](FIBITMAP* bitmap, int x, int rowFromTop) {
    const int row = static_cast<int>(FreeImage_GetHeight(bitmap)) - 1 - rowFromTop;
    return FreeImage_GetScanLine(bitmap, row) + static_cast<size_t>(x) * pixelBytes;
  };
  for (int y = 0; y < turnedHeight; ++y) {
    for (int x = 0; x < turnedWidth; ++x) {
      int fromX = width - 1 - x, fromY = height - 1 - y;  // 180 degrees
      if (degrees == 90) fromX = width - 1 - y, fromY = x;
      if (degrees == 270) fromX = y, fromY = height - 1 - x;
      std::memcpy(pixel(turned.get(), x, y), pixel(image.get(), fromX, fromY), pixelBytes);
    }
  }
  return turned;
}

// A right-angle turn counter-clockwise that keeps what the page carries besides its pixels.
Bitmap TurnCounterClockwise(Bitmap image, int degrees) {
  // FreeImage turns 4-bit images only by way of 8 bits.
  if (BppOf(image) == 4) {
    Bitmap eight = Adopt(FreeImage_ConvertTo8Bits(image.get()));
    if (!eight) return eight;
    CopyMetadataAndProfile(image.get(), eight.get());
    image = std::move(eight);
  }
  Bitmap turned = FreeImage_GetImageType(image.get()) == FIT_BITMAP
                      ? Adopt(FreeImage_Rotate(image.get(), degrees))
                      : TurnPixelsCounterClockwise(image, degrees);
  if (!turned) return turned;
  CopyMetadataAndProfile(image.get(), turned.get());
  const bool quarter = degrees % 180 != 0;
  FreeImage_SetDotsPerMeterX(turned.get(), quarter ? FreeImage_GetDotsPerMeterY(image.get())
                                                   : FreeImage_GetDotsPerMeterX(image.get()));
  FreeImage_SetDotsPerMeterY(turned.get(), quarter ? FreeImage_GetDotsPerMeterX(image.get())
                                                   : FreeImage_GetDotsPerMeterY(image.get()));
  return turned;
}

}  // namespace

Bitmap OrientationStage(Bitmap image, const Settings& settings, uint16_t orientation) {
  if (!image || settings.tiffOrientation == 0) return image;
  // Each value: the counter-clockwise turn, then whether to mirror left-right.
  switch (orientation) {
    case 2:
      FreeImage_FlipHorizontal(image.get());
      return image;
    case 3:
      return TurnCounterClockwise(std::move(image), 180);
    case 4:
      FreeImage_FlipVertical(image.get());
      return image;
    case 5:
    case 7:
      image = TurnCounterClockwise(std::move(image), orientation == 5 ? 270 : 90);
      if (image) FreeImage_FlipHorizontal(image.get());
      return image;
    case 6:
      return TurnCounterClockwise(std::move(image), 270);
    case 8:
      return TurnCounterClockwise(std::move(image), 90);
    default:
      return image;
  }
}

Bitmap RotateStage(Bitmap image, const Settings& settings) {
  if (!image || settings.doImageRotation == 0) return image;
  if (settings.imageRotation < 1 || settings.imageRotation > 359) return image;

  // FreeImage rotates palette images with the background read as an index and 1-bit images
  // only by right angles, so everything that is not 24 or 32 bits goes through 24 bits.
  const int bpp = BppOf(image);
  if (bpp <= 16 || bpp > 32) {
    image = To24Bits(std::move(image));
    if (!image) return image;
  }

  const double angle = settings.imageRotation;
  switch (settings.imageRotationType) {
    case 0: {
      const uint32_t color = ParseHexColor(settings.imageRotationBackColor);
      RGBQUAD background{};
      background.rgbRed = static_cast<BYTE>(color & 0xFF);
      background.rgbGreen = static_cast<BYTE>((color >> 8) & 0xFF);
      background.rgbBlue = static_cast<BYTE>((color >> 16) & 0xFF);
      return Adopt(FreeImage_Rotate(image.get(), angle, &background));
    }
    case 1: {
      const double originX = FreeImage_GetWidth(image.get()) / 2.0;
      const double originY = FreeImage_GetHeight(image.get()) / 2.0;
      return Adopt(FreeImage_RotateEx(image.get(), angle, 0.0, 0.0, originX, originY, FALSE));
    }
    default:
      return image;
  }
}

std::optional<PageSize> ResizedSize(const Settings& settings, int width, int height) {
  if (settings.doImageResize == 0 || width <= 0 || height <= 0) return std::nullopt;
  int targetWidth = TargetSize(settings.imageWidth, settings.imageWidthUnit, width);
  int targetHeight = TargetSize(settings.imageHeight, settings.imageHeightUnit, height);
  if (targetWidth <= 0 || targetHeight <= 0) return std::nullopt;
  if (targetWidth == width && targetHeight == height) return std::nullopt;
  // "Large images only" leaves an image alone only when it is smaller in both directions.
  if (settings.imageResizeType == 1 && width < targetWidth && height < targetHeight) {
    return std::nullopt;
  }

  if (settings.keepAspectRatio != 0) {
    // The longer side's request governs; the other one is derived from the image's shape.
    if (width >= height) {
      const float ratio = static_cast<float>(width) / static_cast<float>(height);
      targetHeight = static_cast<int>(std::round(static_cast<float>(targetWidth) / ratio));
    } else {
      const float ratio = static_cast<float>(height) / static_cast<float>(width);
      targetWidth = static_cast<int>(std::round(static_cast<float>(targetHeight) / ratio));
    }
  }
  return PageSize{targetWidth, targetHeight};
}

Bitmap ResizeStage(Bitmap image, const Settings& settings, int width, int height) {
  if (!image) return image;
  const std::optional<PageSize> target = ResizedSize(settings, width, height);
  if (!target) return image;
  return Adopt(FreeImage_Rescale(image.get(), target->width, target->height,
                                 ResizeFilterFor(settings.imageResizeAlgorithm)));
}

FREE_IMAGE_FILTER ResizeFilterFor(int32_t algorithm) {
  switch (algorithm) {
    case 0:
      return FILTER_BOX;
    case 1:
      return FILTER_BILINEAR;
    case 2:
      return FILTER_BSPLINE;
    case 4:
      return FILTER_CATMULLROM;
    case 5:
      return FILTER_LANCZOS3;
    default:
      return FILTER_BICUBIC;
  }
}

Bitmap FlipStage(Bitmap image, const Settings& settings) {
  if (!image) return image;
  if (settings.doImageFlipHorizontal != 0) FreeImage_FlipHorizontal(image.get());
  if (settings.doImageFlipVertical != 0) FreeImage_FlipVertical(image.get());
  return image;
}

uint32_t ParseHexColor(std::string_view text, std::optional<uint8_t> alpha) {
  // Count characters, not bytes: a non-ASCII character is one character that is no digit.
  char characters[7];
  size_t count = 0;
  for (size_t i = 0; i < text.size() && count < 7; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte of the character before
    characters[count++] = byte < 0x80 ? static_cast<char>(byte) : '?';
  }
  uint32_t color = 0;
  if (count == 6) {
    color = HexPair(characters[0], characters[1]) | HexPair(characters[2], characters[3]) << 8 |
            HexPair(characters[4], characters[5]) << 16;
  }
  return color | static_cast<uint32_t>(alpha.value_or(0)) << 24;
}

}  // namespace pictorix
