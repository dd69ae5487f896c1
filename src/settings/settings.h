// The one settings record shared by both front ends, the engine and the workers.
#pragma once

#include <cstdint>
#include <string>

namespace pictorix {

// Field types follow the stored types: byte settings keep only their low eight bits read as
// signed, dates are seconds since 1970-01-01 00:00:00 in local time.
struct Settings {
  // General
  int32_t cfg = 0;
  std::string language;
  int32_t updateRange = 0;
  int32_t updateDate = 0;
  int8_t saveWindowPosition = 0;
  // Window
  int8_t isMaximized = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  // Interface
  std::string uiTheme;
  int32_t uiSize = 0;
  // Input
  std::string inputFormat;
  int32_t ddsLoadAs = 0;
  int32_t gifFrameLoading = 0;
  int32_t icoFrameLoading = 0;
  int32_t tiffFrameLoading = 0;
  // 1: a page is shown as its TIFF Orientation tag says; 0: as its rows are stored.
  int8_t tiffOrientation = 0;
  int32_t psdColorMode = 0;
  int32_t rawLoadAs = 0;
  int32_t rawHeaderSize = 0;
  int32_t rawImageWidth = 0;
  int32_t rawImageHeight = 0;
  int32_t rawToneMapping = 0;
  // Output
  std::string outputFormat;
  int32_t bmpBpp = 0, ddsBpp = 0, exrBpp = 0, gifBpp = 0, hdrBpp = 0, icoBpp = 0, j2kBpp = 0,
          jngBpp = 0, jp2Bpp = 0, jpgBpp = 0, jxrBpp = 0, pbmBpp = 0, pcxBpp = 0, pfmBpp = 0,
          pgmBpp = 0, pngBpp = 0, ppmBpp = 0, psdBpp = 0, tgaBpp = 0, tiffBpp = 0, wbmpBpp = 0,
          webpBpp = 0, xpmBpp = 0;
  int32_t bmpCompression = 0;
  int32_t bmpColorTable = 0;
  int32_t exrCompression = 0;
  int32_t jpgQuality = 0;
  int32_t jpgChroma = 0;
  int32_t jpgSaveAs = 0;
  int32_t pngCompression = 0;
  int8_t pngInterlaced = 0;
  int32_t tgaCompression = 0;
  int32_t tiffCompression = 0;
  int32_t tiffColorMode = 0;
  int32_t webpQuality = 0;
  // Transform
  int8_t doImageRotation = 0;
  int8_t imageRotationType = 0;
  int32_t imageRotation = 0;
  std::string imageRotationBackColor;
  int8_t doImageResize = 0;
  int32_t imageWidth = 0;
  int8_t imageWidthUnit = 0;
  int32_t imageHeight = 0;
  int8_t imageHeightUnit = 0;
  int8_t keepAspectRatio = 0;
  int8_t imageResizeType = 0;
  int8_t imageResizeAlgorithm = 0;
  int8_t doImageFlipHorizontal = 0;
  int8_t doImageFlipVertical = 0;
  // Adjustment
  int8_t doImageColorCorrection = 0;
  int32_t imageBrightness = 0;
  int32_t imageContrast = 0;
  float imageGamma = 0.0f;
  int8_t imageInvert = 0;
  int8_t doImageGreyscale = 0;
  int8_t doImageThreshold = 0;
  int32_t imageThreshold = 0;
  int8_t doImageDither = 0;
  int8_t imageDitherAlgorithm = 0;
  // Frame
  int8_t doFrame = 0;
  int32_t solidLeft = 0, solidRight = 0, solidTop = 0, solidBottom = 0;
  std::string solidLeftColor, solidRightColor, solidTopColor, solidBottomColor;
  int32_t solidOpacity = 0;
  // Watermark
  int8_t doWatermark = 0;
  std::string text;
  std::string fonts;
  std::string font;
  int32_t fontSize = 0;
  int32_t fontLeading = 0;
  std::string fontColors;
  std::string fontColor;
  int8_t fontStyle = 0;
  int8_t fontEffect = 0;
  int8_t textAntialiasing = 0;
  int8_t textAlignment = 0;
  int32_t textPadding = 0;
  int32_t textOpacity = 0;
  std::string backColors;
  std::string backColor;
  int32_t backOpacity = 0;
  int8_t textBoundary = 0;
  int8_t textPosition = 0;
  int32_t textXOffset = 0;
  int32_t textYOffset = 0;
  int32_t textRotation = 0;
  int8_t textSize = 0;
  int32_t textScale = 0;
  std::string image;
  int8_t imageGreyscale = 0;
  int32_t imageOpacity = 0;
  int8_t imageBoundary = 0;
  int8_t imagePosition = 0;
  int32_t imageXOffset = 0;
  int32_t imageYOffset = 0;
  int32_t watermarkImageRotation = 0;  // key "Image Rotation" of group "Watermark"
  int8_t imageSize = 0;
  int32_t imageScale = 0;
  // Advanced
  std::string filenameMask;
  int8_t fileTimestamp = 0;
  int32_t customTimestamp = 0;
  int8_t outFoldersHistory = 0;
  int8_t outFoldersNumber = 0;
  int8_t keepSubfolders = 0;
  int8_t existingOutputs = 0;  // kExistingOverwrite, kExistingSkip or kExistingRename
  // File
  std::string recentOutFolders;  // newest first, joined by TAB

  // Where window mode keeps this record; not a setting itself.
  std::string configPath;
};

// What a run does with an output name that is already taken by a file on disk.
inline constexpr int8_t kExistingOverwrite = 0;  // replace it
// Leave an input alone whose every output exists and is at least as new as the input.
inline constexpr int8_t kExistingSkip = 1;
// Never replace: the new file takes the first free " (2)", " (3)"... name.
inline constexpr int8_t kExistingRename = 2;

// The primary desktop's extent in pixels; zero when there is no desktop (console, tests).
struct DesktopExtent {
  int width = 0;
  int height = 0;
};

// Puts every default into `settings`. The two flavours differ only in "Keep Aspect Ratio".
// `configPath` is left alone.
void SetDefaults(Settings& settings, bool forCommandLine, DesktopExtent desktop = {});

// Where a window of `size` pixels sits centred on a desktop of `extent` pixels; `fallback`
// when the desktop is not larger than the window.
int CenteredOffset(int size, int fallback, int extent);

// Six upper-case hexadecimal digits RRGGBB.
std::string FormatColor(uint8_t red, uint8_t green, uint8_t blue);

// The current date-time as stored in date settings: seconds since 1970 in local time.
int32_t CurrentLocalDate();

// The default watermark notice.
std::string DefaultWatermarkText();

}  // namespace pictorix
