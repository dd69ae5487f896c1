#include "settings/settings_table.h"

#include <vector>

#include "settings/ini_file.h"

namespace pictorix {
namespace {

using S = Settings;
using T = SettingType;
using R = DefaultRule;

// Rows are in the order the configuration file stores them.
const std::vector<SettingDef> kTable = {
    // General
    {"General", "CFG", T::Int, &S::cfg, "19"},
    {"General", "Language", T::Text, &S::language, "en"},
    {"General", "Update Range", T::Int, &S::updateRange, "2"},
    {"General", "Update Date", T::Date, &S::updateDate, "", R::Now},
    {"General", "Save Window Position", T::Byte, &S::saveWindowPosition, "1"},
    // Window
    {"Window", "IsMaximized", T::Byte, &S::isMaximized, "0"},
    {"Window", "Width", T::Int, &S::width, "510"},
    {"Window", "Height", T::Int, &S::height, "330"},
    {"Window", "X", T::Int, &S::x, "100", R::CenteredX},
    {"Window", "Y", T::Int, &S::y, "100", R::CenteredY},
    // Interface
    {"Interface", "UI Theme", T::Text, &S::uiTheme, "handdrawn"},
    {"Interface", "UI Size", T::Int, &S::uiSize, "2"},
    // Input
    {"Input", "Format", T::Text, &S::inputFormat, "", R::FirstOfferedInput},
    {"Input", "DDS Load As", T::Int, &S::ddsLoadAs, "0", R::Fixed, "dds", 0},
    {"Input", "GIF Frame Loading", T::Int, &S::gifFrameLoading, "0", R::Fixed, "gif", 2},
    {"Input", "ICO Frame Loading", T::Int, &S::icoFrameLoading, "0", R::Fixed, "ico", 2},
    {"Input", "TIFF Frame Loading", T::Int, &S::tiffFrameLoading, "0", R::Fixed, "tiff", 2},
    {"Input", "PSD Color Mode", T::Int, &S::psdColorMode, "0", R::Fixed, "psd", 6},
    {"Input", "RAW Load As", T::Int, &S::rawLoadAs, "0", R::Fixed, "raw", 1},
    {"Input", "RAW Header Size", T::Int, &S::rawHeaderSize, "0", R::Fixed, "raw"},
    {"Input", "RAW Image Width", T::Int, &S::rawImageWidth, "0", R::Fixed, "raw"},
    {"Input", "RAW Image Height", T::Int, &S::rawImageHeight, "0", R::Fixed, "raw"},
    {"Input", "RAW Tone Mapping", T::Int, &S::rawToneMapping, "2", R::Fixed, "raw", 3},
    // Output
    {"Output", "Format", T::Text, &S::outputFormat, "", R::FirstOfferedOutput},
    {"Output", "BMP BPP", T::Int, &S::bmpBpp, "0", R::Fixed, "bmp"},
    {"Output", "DDS BPP", T::Int, &S::ddsBpp, "0", R::Fixed, "dds"},
    {"Output", "EXR BPP", T::Int, &S::exrBpp, "0", R::Fixed, "exr"},
    {"Output", "GIF BPP", T::Int, &S::gifBpp, "0", R::Fixed, "gif"},
    {"Output", "HDR BPP", T::Int, &S::hdrBpp, "0", R::Fixed, "hdr"},
    {"Output", "ICO BPP", T::Int, &S::icoBpp, "0", R::Fixed, "ico"},
    {"Output", "J2K BPP", T::Int, &S::j2kBpp, "0", R::Fixed, "j2k"},
    {"Output", "JNG BPP", T::Int, &S::jngBpp, "0", R::Fixed, "jng"},
    {"Output", "JP2 BPP", T::Int, &S::jp2Bpp, "0", R::Fixed, "jp2"},
    {"Output", "JPG BPP", T::Int, &S::jpgBpp, "0", R::Fixed, "jpg"},
    {"Output", "JXR BPP", T::Int, &S::jxrBpp, "0", R::Fixed, "jxr"},
    {"Output", "PBM BPP", T::Int, &S::pbmBpp, "0", R::Fixed, "pbm"},
    {"Output", "PCX BPP", T::Int, &S::pcxBpp, "0", R::Fixed, "pcx"},
    {"Output", "PFM BPP", T::Int, &S::pfmBpp, "0", R::Fixed, "pfm"},
    {"Output", "PGM BPP", T::Int, &S::pgmBpp, "0", R::Fixed, "pgm"},
    {"Output", "PNG BPP", T::Int, &S::pngBpp, "0", R::Fixed, "png"},
    {"Output", "PPM BPP", T::Int, &S::ppmBpp, "0", R::Fixed, "ppm"},
    {"Output", "PSD BPP", T::Int, &S::psdBpp, "0", R::Fixed, "psd"},
    {"Output", "TGA BPP", T::Int, &S::tgaBpp, "0", R::Fixed, "tga"},
    {"Output", "TIFF BPP", T::Int, &S::tiffBpp, "0", R::Fixed, "tiff"},
    {"Output", "WBMP BPP", T::Int, &S::wbmpBpp, "0", R::Fixed, "wbmp"},
    {"Output", "WEBP BPP", T::Int, &S::webpBpp, "0", R::Fixed, "webp"},
    {"Output", "XPM BPP", T::Int, &S::xpmBpp, "0", R::Fixed, "xpm"},
    {"Output", "BMP Compression", T::Int, &S::bmpCompression, "0", R::Fixed, "bmp", 4},
    {"Output", "BMP Color Table", T::Int, &S::bmpColorTable, "0", R::Fixed, "bmp", 5},
    {"Output", "EXR Compression", T::Int, &S::exrCompression, "0", R::Fixed, "exr", 4},
    {"Output", "JPG Quality", T::Int, &S::jpgQuality, "95", R::Fixed, "jpg"},
    {"Output", "JPG Chroma", T::Int, &S::jpgChroma, "0", R::Fixed, "jpg", 7},
    {"Output", "JPG Save As", T::Int, &S::jpgSaveAs, "0", R::Fixed, "jpg", 8},
    {"Output", "PNG Compression", T::Int, &S::pngCompression, "0", R::Fixed, "png", 4},
    {"Output", "PNG Interlaced", T::Byte, &S::pngInterlaced, "0", R::Fixed, "png"},
    {"Output", "TGA Compression", T::Int, &S::tgaCompression, "0", R::Fixed, "tga", 4},
    {"Output", "TIFF Compression", T::Int, &S::tiffCompression, "0", R::Fixed, "tiff", 4},
    {"Output", "TIFF Color Mode", T::Int, &S::tiffColorMode, "0", R::Fixed, "tiff", 6},
    {"Output", "WEBP Quality", T::Int, &S::webpQuality, "100", R::Fixed, "webp"},
    // Transform
    {"Transform", "Do Image Rotation", T::Byte, &S::doImageRotation, "0"},
    {"Transform", "Image Rotation Type", T::Byte, &S::imageRotationType, "0", R::Fixed, {}, 9},
    {"Transform", "Image Rotation", T::Int, &S::imageRotation, "0"},
    {"Transform", "Image Rotation Back Color", T::Text, &S::imageRotationBackColor, "000000"},
    {"Transform", "Do Image Resize", T::Byte, &S::doImageResize, "0"},
    {"Transform", "Image Width", T::Int, &S::imageWidth, "0"},
    {"Transform", "Image Width Unit", T::Byte, &S::imageWidthUnit, "0", R::Fixed, {}, 10},
    {"Transform", "Image Height", T::Int, &S::imageHeight, "0"},
    {"Transform", "Image Height Unit", T::Byte, &S::imageHeightUnit, "0", R::Fixed, {}, 10},
    {"Transform", "Keep Aspect Ratio", T::Byte, &S::keepAspectRatio, "1", R::Fixed, {}, -1, "0"},
    {"Transform", "Image Resize Type", T::Byte, &S::imageResizeType, "0", R::Fixed, {}, 11},
    {"Transform",
     "Image Resize Algorithm",
     T::Byte,
     &S::imageResizeAlgorithm,
     "3",
     R::Fixed,
     {},
     12},
    {"Transform", "Do Image Flip Horizontal", T::Byte, &S::doImageFlipHorizontal, "0"},
    {"Transform", "Do Image Flip Vertical", T::Byte, &S::doImageFlipVertical, "0"},
    // Adjustment
    {"Adjustment", "Do Image Color Correction", T::Byte, &S::doImageColorCorrection, "0"},
    {"Adjustment", "Image Brightness", T::Int, &S::imageBrightness, "0"},
    {"Adjustment", "Image Contrast", T::Int, &S::imageContrast, "0"},
    {"Adjustment", "Image Gamma", T::Float, &S::imageGamma, "1.0"},
    {"Adjustment", "Image Invert", T::Byte, &S::imageInvert, "0"},
    {"Adjustment", "Do Image Greyscale", T::Byte, &S::doImageGreyscale, "0"},
    {"Adjustment", "Do Image Threshold", T::Byte, &S::doImageThreshold, "0"},
    {"Adjustment", "Image Threshold", T::Int, &S::imageThreshold, "0"},
    {"Adjustment", "Do Image Dither", T::Byte, &S::doImageDither, "0"},
    {"Adjustment",
     "Image Dither Algorithm",
     T::Byte,
     &S::imageDitherAlgorithm,
     "0",
     R::Fixed,
     {},
     13},
    // Frame
    {"Frame", "Do Frame", T::Byte, &S::doFrame, "0", R::Fixed, {}, 14},
    {"Frame", "Solid Left", T::Int, &S::solidLeft, "0"},
    {"Frame", "Solid Right", T::Int, &S::solidRight, "0"},
    {"Frame", "Solid Top", T::Int, &S::solidTop, "0"},
    {"Frame", "Solid Bottom", T::Int, &S::solidBottom, "0"},
    {"Frame", "Solid Left Color", T::Text, &S::solidLeftColor, "000000"},
    {"Frame", "Solid Right Color", T::Text, &S::solidRightColor, "000000"},
    {"Frame", "Solid Top Color", T::Text, &S::solidTopColor, "000000"},
    {"Frame", "Solid Bottom Color", T::Text, &S::solidBottomColor, "000000"},
    {"Frame", "Solid Opacity", T::Int, &S::solidOpacity, "255"},
    // Watermark
    {"Watermark", "Do Watermark", T::Byte, &S::doWatermark, "0", R::Fixed, {}, 15},
    {"Watermark", "Text", T::Text, &S::text, "", R::WatermarkNotice},
    {"Watermark", "Fonts", T::Text, &S::fonts, "Arial,Tahoma,Verdana"},
    {"Watermark", "Font", T::Text, &S::font, "Arial"},
    {"Watermark", "Font Size", T::Int, &S::fontSize, "14"},
    {"Watermark", "Font Leading", T::Int, &S::fontLeading, "0"},
    {"Watermark", "Font Colors", T::Text, &S::fontColors,
     "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF"},
    {"Watermark", "Font Color", T::Text, &S::fontColor, "FFFFFF"},
    {"Watermark", "Font Style", T::Byte, &S::fontStyle, "0", R::Fixed, {}, 16},
    {"Watermark", "Font Effect", T::Byte, &S::fontEffect, "0", R::Fixed, {}, 17},
    {"Watermark", "Text Antialiasing", T::Byte, &S::textAntialiasing, "0"},
    {"Watermark", "Text Alignment", T::Byte, &S::textAlignment, "0", R::Fixed, {}, 18},
    {"Watermark", "Text Padding", T::Int, &S::textPadding, "0"},
    {"Watermark", "Text Opacity", T::Int, &S::textOpacity, "255"},
    {"Watermark", "Back Colors", T::Text, &S::backColors,
     "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF"},
    {"Watermark", "Back Color", T::Text, &S::backColor, "000000"},
    {"Watermark", "Back Opacity", T::Int, &S::backOpacity, "1"},
    {"Watermark", "Text Boundary", T::Byte, &S::textBoundary, "0", R::Fixed, {}, 19},
    {"Watermark", "Text Position", T::Byte, &S::textPosition, "8", R::Fixed, {}, 20},
    {"Watermark", "Text X Offset", T::Int, &S::textXOffset, "10"},
    {"Watermark", "Text Y Offset", T::Int, &S::textYOffset, "10"},
    {"Watermark", "Text Rotation", T::Int, &S::textRotation, "0"},
    {"Watermark", "Text Size", T::Byte, &S::textSize, "0", R::Fixed, {}, 21},
    {"Watermark", "Text Scale", T::Int, &S::textScale, "10"},
    {"Watermark", "Image", T::Text, &S::image, ""},
    {"Watermark", "Image Greyscale", T::Byte, &S::imageGreyscale, "0"},
    {"Watermark", "Image Opacity", T::Int, &S::imageOpacity, "255"},
    {"Watermark", "Image Boundary", T::Byte, &S::imageBoundary, "0", R::Fixed, {}, 19},
    {"Watermark", "Image Position", T::Byte, &S::imagePosition, "8", R::Fixed, {}, 20},
    {"Watermark", "Image X Offset", T::Int, &S::imageXOffset, "10"},
    {"Watermark", "Image Y Offset", T::Int, &S::imageYOffset, "10"},
    {"Watermark", "Image Rotation", T::Int, &S::watermarkImageRotation, "0"},
    {"Watermark", "Image Size", T::Byte, &S::imageSize, "0", R::Fixed, {}, 21},
    {"Watermark", "Image Scale", T::Int, &S::imageScale, "10"},
    // Advanced
    {"Advanced", "Filename Mask", T::Text, &S::filenameMask, "%filename%.%ext%"},
    {"Advanced", "File Timestamp", T::Byte, &S::fileTimestamp, "0", R::Fixed, {}, 22},
    {"Advanced", "Custom Timestamp", T::Date, &S::customTimestamp, "", R::Now},
    {"Advanced", "Out Folders History", T::Byte, &S::outFoldersHistory, "1"},
    {"Advanced", "Out Folders Number", T::Byte, &S::outFoldersNumber, "5"},
    {"Advanced", "Keep Subfolders", T::Byte, &S::keepSubfolders, "1"},
    // File
    {"File", "Recent Out Folders", T::Text, &S::recentOutFolders, ""},
};

}  // namespace

std::span<const SettingDef> SettingsTable() { return kTable; }

const SettingDef* FindSetting(std::string_view group, std::string_view key) {
  for (const SettingDef& def : kTable) {
    if (def.group == group && def.key == key) return &def;
  }
  return nullptr;
}

std::string SettingToText(const Settings& settings, const SettingDef& def) {
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = settings.*member;
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return value;
        } else if constexpr (std::is_same_v<V, float>) {
          return FormatIniFloat(value);
        } else {
          return std::to_string(static_cast<int32_t>(value));
        }
      },
      def.field);
}

void SetSettingFromText(Settings& settings, const SettingDef& def, std::string_view text) {
  std::visit(
      [&](auto member) {
        auto& value = settings.*member;
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::string>) {
          value = std::string(text);
        } else if constexpr (std::is_same_v<V, float>) {
          value = ParseIniFloat(text);
        } else if constexpr (std::is_same_v<V, int8_t>) {
          // Only the low eight bits survive, read as signed: 300 holds 44, 200 holds -56.
          value = static_cast<int8_t>(static_cast<uint8_t>(ParseLeadingInt(text) & 0xFF));
        } else {
          value = ParseLeadingInt(text);
        }
      },
      def.field);
}

}  // namespace pictorix
