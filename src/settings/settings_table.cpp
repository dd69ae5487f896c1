/*
 * Turns a list of chained row builders into the one static table that describes every setting,
 * then reads and writes single settings through that table. Each `Row` starts with group, key,
 * type, field and default text, and its chained calls fill in the remaining `SettingDef` fields.
 * The finished row converts to `SettingDef` as it enters `kTable`, whose order is the
 * configuration file's order. `SettingsTable` and `FindSetting` hand out rows from that vector.
 * `SettingToText` and `SetSettingFromText` follow a row's member pointer to convert between a
 * `Settings` field and its stored text.
 */
#include "settings/settings_table.h"

#include <vector>

#include "settings/ini_file.h"

namespace pictorix {
namespace {

using S = Settings;
using T = SettingType;
using R = DefaultRule;
using K = OptionValueKind;

// Builds one row; the chained calls read like the row of a table.
struct Row {
  // The definition being built; every chained call below writes one or more of its fields and
  // returns the same `Row`, so calls can follow one another in any order.
  SettingDef d;
  // Sets only the first five members, in declaration order; the rest keep `SettingDef`'s own
  // defaults: rule `Fixed`, no format tag, keyword table -1, no option, switch and enable values
  // 1.
  Row(std::string_view group, std::string_view key, T type, SettingField field,
      std::string_view defaultValue)
      : d{group, key, type, field, defaultValue} {}
  // Rows given a non-fixed rule here keep an empty `defaultValue` in the table, as "Update Date",
  // "Input Format" and "Watermark Text" do, so the rule is what produces their default.
  Row& Rule(R rule) { return d.defaultRule = rule, *this; }
  // Used only by per-format rows, whose tag is the lower-case format name ("jpg" for the JPG
  // keys).
  Row& Tag(std::string_view format) { return d.formatTag = format, *this; }
  Row& Words(int table) { return d.keywordTable = table, *this; }
  // Only "Keep Aspect Ratio" sets this, giving the command line "0" where the window default is
  // "1".
  Row& CliDefault(std::string_view value) { return d.commandLineDefault = value, *this; }
  // Writes both the option name and how its value is read; a second call on the same row would
  // replace the first, so a row carries at most one option.
  Row& Option(std::string_view name, K kind) {
    d.optionName = name;
    d.optionKind = kind;
    return *this;
  }
  // The next four are shorthands that fix the value kind: integer, decimal, keyword and free text.
  Row& Int(std::string_view name) { return Option(name, K::Integer); }
  Row& Dec(std::string_view name) { return Option(name, K::Decimal); }
  Row& Kw(std::string_view name) { return Option(name, K::Keyword); }
  Row& Txt(std::string_view name) { return Option(name, K::Text); }
  // The stored value is set before `Option` runs. With the default 1 a switch turns a setting on;
  // "--NO-TIFF-ORIENTATION" and "--NO-SUBFOLDERS" pass 0 to clear settings whose default is 1.
  Row& Sw(std::string_view name, int value = 1) {
    d.switchValue = value;
    return Option(name, K::Switch);
  }
  // The option also sets another setting of the same group.
  Row& Enables(std::string_view key, int value = 1) {
    // The enabled setting's group is copied from this row, so an option can only switch on a
    // setting of its own group; the constructor has always set `d.group` by the time this runs.
    d.enablesGroup = d.group;
    d.enablesKey = key;
    // Most rows enable with 1; "--WM-TEXT" passes 1 and "--WM-IMAGE" passes 2, so the stored "Do
    // Watermark" value differs by which of the two options set it.
    d.enablesValue = value;
    return *this;
  }
  // Only "Solid Opacity" sets this; `ProfileKey()` returns it instead of the option name, so
  // profiles read "--WM-SOLID-OPACITY" while the command line takes "--FR-SOLID-OPACITY".
  Row& Profile(std::string_view key) { return d.profileKey = key, *this; }
  // Copies the finished definition out, which lets a bare `Row(...)` chain stand directly in the
  // `std::vector<SettingDef>` initializer.
  operator SettingDef() const { return d; }
};

// One row per output format's bit depth: all share group "Output", integer type, default "0" and
// an integer option, and differ only in key, field, format tag and option name.
Row Bpp(std::string_view key, int32_t S::*field, std::string_view tag, std::string_view option) {
  return Row("Output", key, T::Int, field, "0").Tag(tag).Int(option);
}

// Rows are in the order the configuration file stores them.
const std::vector<SettingDef> kTable = {
    // General
    Row("General", "CFG", T::Int, &S::cfg, "19"),
    Row("General", "Language", T::Text, &S::language, "en"),
    Row("General", "Update Range", T::Int, &S::updateRange, "2"),
    Row("General", "Update Date", T::Date, &S::updateDate, "").Rule(R::Now),
    Row("General", "Save Window Position", T::Byte, &S::saveWindowPosition, "1"),
    // Window
    Row("Window", "IsMaximized", T::Byte, &S::isMaximized, "0"),
    Row("Window", "Width", T::Int, &S::width, "510"),
    Row("Window", "Height", T::Int, &S::height, "330"),
    Row("Window", "X", T::Int, &S::x, "100").Rule(R::CenteredX),
    Row("Window", "Y", T::Int, &S::y, "100").Rule(R::CenteredY),
    // Interface
    Row("Interface", "UI Theme", T::Text, &S::uiTheme, "handdrawn"),
    Row("Interface", "UI Size", T::Int, &S::uiSize, "2"),
    // Input
    Row("Input", "Format", T::Text, &S::inputFormat, "").Rule(R::FirstOfferedInput),
    Row("Input", "DDS Load As", T::Int, &S::ddsLoadAs, "0").Tag("dds").Words(0).Kw("--DDS-LOAD-AS"),
    Row("Input", "GIF Frame Loading", T::Int, &S::gifFrameLoading, "0")
        .Tag("gif")
        .Words(2)
        .Kw("--GIF-FRAME-LOADING"),
    Row("Input", "ICO Frame Loading", T::Int, &S::icoFrameLoading, "0")
        .Tag("ico")
        .Words(2)
        .Kw("--ICO-FRAME-LOADING"),
    Row("Input", "TIFF Frame Loading", T::Int, &S::tiffFrameLoading, "0")
        .Tag("tiff")
        .Words(2)
        .Kw("--TIFF-FRAME-LOADING"),
    Row("Input", "TIFF Orientation", T::Byte, &S::tiffOrientation, "1")
        .Tag("tiff")
        .Sw("--NO-TIFF-ORIENTATION", 0),
    Row("Input", "PSD Color Mode", T::Int, &S::psdColorMode, "0")
        .Tag("psd")
        .Words(6)
        .Kw("--PSD-COLOR-MODE"),
    Row("Input", "RAW Load As", T::Int, &S::rawLoadAs, "0").Tag("raw").Words(1).Kw("--RAW-LOAD-AS"),
    Row("Input", "RAW Header Size", T::Int, &S::rawHeaderSize, "0")
        .Tag("raw")
        .Int("--RAW-HEADER-SIZE"),
    Row("Input", "RAW Image Width", T::Int, &S::rawImageWidth, "0").Tag("raw").Int("--RAW-WIDTH"),
    Row("Input", "RAW Image Height", T::Int, &S::rawImageHeight, "0")
        .Tag("raw")
        .Int("--RAW-HEIGHT"),
    Row("Input", "RAW Tone Mapping", T::Int, &S::rawToneMapping, "2")
        .Tag("raw")
        .Words(3)
        .Kw("--RAW-TONE-MAPPING"),
    // Output
    Row("Output", "Format", T::Text, &S::outputFormat, "").Rule(R::FirstOfferedOutput),
    Bpp("BMP BPP", &S::bmpBpp, "bmp", "--BMP-BPP"),
    Bpp("DDS BPP", &S::ddsBpp, "dds", "--DDS-BPP"),
    Bpp("EXR BPP", &S::exrBpp, "exr", "--EXR-BPP"),
    Bpp("GIF BPP", &S::gifBpp, "gif", "--GIF-BPP"),
    Bpp("HDR BPP", &S::hdrBpp, "hdr", "--HDR-BPP"),
    Bpp("ICO BPP", &S::icoBpp, "ico", "--ICO-BPP"),
    Bpp("J2K BPP", &S::j2kBpp, "j2k", "--J2K-BPP"),
    Bpp("JNG BPP", &S::jngBpp, "jng", "--JNG-BPP"),
    Bpp("JP2 BPP", &S::jp2Bpp, "jp2", "--JP2-BPP"),
    Bpp("JPG BPP", &S::jpgBpp, "jpg", "--JPG-BPP"),
    Bpp("JXR BPP", &S::jxrBpp, "jxr", "--JXR-BPP"),
    Bpp("PBM BPP", &S::pbmBpp, "pbm", "--PBM-BPP"),
    Bpp("PCX BPP", &S::pcxBpp, "pcx", "--PCX-BPP"),
    Bpp("PFM BPP", &S::pfmBpp, "pfm", "--PFM-BPP"),
    Bpp("PGM BPP", &S::pgmBpp, "pgm", "--PGM-BPP"),
    Bpp("PNG BPP", &S::pngBpp, "png", "--PNG-BPP"),
    Bpp("PPM BPP", &S::ppmBpp, "ppm", "--PPM-BPP"),
    Bpp("PSD BPP", &S::psdBpp, "psd", "--PSD-BPP"),
    Bpp("TGA BPP", &S::tgaBpp, "tga", "--TGA-BPP"),
    Bpp("TIFF BPP", &S::tiffBpp, "tiff", "--TIFF-BPP"),
    Bpp("WBMP BPP", &S::wbmpBpp, "wbmp", "--WBMP-BPP"),
    Bpp("WEBP BPP", &S::webpBpp, "webp", "--WEBP-BPP"),
    Bpp("XPM BPP", &S::xpmBpp, "xpm", "--XPM-BPP"),
    Row("Output", "BMP Compression", T::Int, &S::bmpCompression, "0")
        .Tag("bmp")
        .Words(4)
        .Kw("--BMP-COMPRESSION"),
    Row("Output", "BMP Color Table", T::Int, &S::bmpColorTable, "0")
        .Tag("bmp")
        .Words(5)
        .Kw("--BMP-COLOR-TABLE"),
    Row("Output", "EXR Compression", T::Int, &S::exrCompression, "0")
        .Tag("exr")
        .Words(4)
        .Kw("--EXR-COMPRESSION"),
    Row("Output", "JPG Quality", T::Int, &S::jpgQuality, "95").Tag("jpg").Int("--JPG-QUALITY"),
    Row("Output", "JPG Chroma", T::Int, &S::jpgChroma, "0").Tag("jpg").Words(7).Kw("--JPG-CHROMA"),
    Row("Output", "JPG Save As", T::Int, &S::jpgSaveAs, "0")
        .Tag("jpg")
        .Words(8)
        .Kw("--JPG-SAVE-AS"),
    Row("Output", "PNG Compression", T::Int, &S::pngCompression, "0")
        .Tag("png")
        .Words(4)
        .Kw("--PNG-COMPRESSION"),
    Row("Output", "PNG Interlaced", T::Byte, &S::pngInterlaced, "0")
        .Tag("png")
        .Sw("--PNG-INTERLACED"),
    Row("Output", "TGA Compression", T::Int, &S::tgaCompression, "0")
        .Tag("tga")
        .Words(4)
        .Kw("--TGA-COMPRESSION"),
    Row("Output", "TIFF Compression", T::Int, &S::tiffCompression, "0")
        .Tag("tiff")
        .Words(4)
        .Kw("--TIFF-COMPRESSION"),
    Row("Output", "TIFF Color Mode", T::Int, &S::tiffColorMode, "0")
        .Tag("tiff")
        .Words(6)
        .Kw("--TIFF-COLOR-MODE"),
    Row("Output", "WEBP Quality", T::Int, &S::webpQuality, "100").Tag("webp").Int("--WEBP-QUALITY"),
    // Transform
    Row("Transform", "Do Image Rotation", T::Byte, &S::doImageRotation, "0"),
    Row("Transform", "Image Rotation Type", T::Byte, &S::imageRotationType, "0")
        .Words(9)
        .Kw("--ROTATION-TYPE"),
    Row("Transform", "Image Rotation", T::Int, &S::imageRotation, "0")
        .Int("--ROTATION")
        .Enables("Do Image Rotation"),
    Row("Transform", "Image Rotation Back Color", T::Text, &S::imageRotationBackColor, "000000")
        .Txt("--ROTATION-BACK-COLOR"),
    Row("Transform", "Do Image Resize", T::Byte, &S::doImageResize, "0"),
    Row("Transform", "Image Width", T::Int, &S::imageWidth, "0")
        .Int("--WIDTH")
        .Enables("Do Image Resize"),
    Row("Transform", "Image Width Unit", T::Byte, &S::imageWidthUnit, "0")
        .Words(10)
        .Kw("--WIDTH-UNIT"),
    Row("Transform", "Image Height", T::Int, &S::imageHeight, "0")
        .Int("--HEIGHT")
        .Enables("Do Image Resize"),
    Row("Transform", "Image Height Unit", T::Byte, &S::imageHeightUnit, "0")
        .Words(10)
        .Kw("--HEIGHT-UNIT"),
    Row("Transform", "Keep Aspect Ratio", T::Byte, &S::keepAspectRatio, "1")
        .CliDefault("0")
        .Sw("--KEEP-ASPECT-RATIO"),
    Row("Transform", "Image Resize Type", T::Byte, &S::imageResizeType, "0")
        .Words(11)
        .Kw("--RESIZE-TYPE"),
    Row("Transform", "Image Resize Algorithm", T::Byte, &S::imageResizeAlgorithm, "3")
        .Words(12)
        .Kw("--RESIZE-ALGORITHM"),
    Row("Transform", "Do Image Flip Horizontal", T::Byte, &S::doImageFlipHorizontal, "0")
        .Sw("--FLIP-HORIZONTAL"),
    Row("Transform", "Do Image Flip Vertical", T::Byte, &S::doImageFlipVertical, "0")
        .Sw("--FLIP-VERTICAL"),
    // Adjustment
    Row("Adjustment", "Do Image Color Correction", T::Byte, &S::doImageColorCorrection, "0"),
    Row("Adjustment", "Image Brightness", T::Int, &S::imageBrightness, "0")
        .Int("--BRIGHTNESS")
        .Enables("Do Image Color Correction"),
    Row("Adjustment", "Image Contrast", T::Int, &S::imageContrast, "0")
        .Int("--CONTRAST")
        .Enables("Do Image Color Correction"),
    Row("Adjustment", "Image Gamma", T::Float, &S::imageGamma, "1.0")
        .Dec("--GAMMA")
        .Enables("Do Image Color Correction"),
    Row("Adjustment", "Image Invert", T::Byte, &S::imageInvert, "0")
        .Sw("--INVERT")
        .Enables("Do Image Color Correction"),
    Row("Adjustment", "Do Image Greyscale", T::Byte, &S::doImageGreyscale, "0").Sw("--GREYSCALE"),
    Row("Adjustment", "Do Image Threshold", T::Byte, &S::doImageThreshold, "0"),
    Row("Adjustment", "Image Threshold", T::Int, &S::imageThreshold, "0")
        .Int("--THRESHOLD")
        .Enables("Do Image Threshold"),
    Row("Adjustment", "Do Image Dither", T::Byte, &S::doImageDither, "0"),
    Row("Adjustment", "Image Dither Algorithm", T::Byte, &S::imageDitherAlgorithm, "0")
        .Words(13)
        .Kw("--DITHER")
        .Enables("Do Image Dither"),
    // Frame
    Row("Frame", "Do Frame", T::Byte, &S::doFrame, "0").Words(14),
    Row("Frame", "Solid Left", T::Int, &S::solidLeft, "0")
        .Int("--FR-SOLID-LEFT")
        .Enables("Do Frame"),
    Row("Frame", "Solid Right", T::Int, &S::solidRight, "0")
        .Int("--FR-SOLID-RIGHT")
        .Enables("Do Frame"),
    Row("Frame", "Solid Top", T::Int, &S::solidTop, "0").Int("--FR-SOLID-TOP").Enables("Do Frame"),
    Row("Frame", "Solid Bottom", T::Int, &S::solidBottom, "0")
        .Int("--FR-SOLID-BOTTOM")
        .Enables("Do Frame"),
    Row("Frame", "Solid Left Color", T::Text, &S::solidLeftColor, "000000")
        .Txt("--FR-SOLID-LEFT-COLOR"),
    Row("Frame", "Solid Right Color", T::Text, &S::solidRightColor, "000000")
        .Txt("--FR-SOLID-RIGHT-COLOR"),
    Row("Frame", "Solid Top Color", T::Text, &S::solidTopColor, "000000")
        .Txt("--FR-SOLID-TOP-COLOR"),
    Row("Frame", "Solid Bottom Color", T::Text, &S::solidBottomColor, "000000")
        .Txt("--FR-SOLID-BOTTOM-COLOR"),
    // Profiles have always spelled this key differently from the option.
    Row("Frame", "Solid Opacity", T::Int, &S::solidOpacity, "255")
        .Int("--FR-SOLID-OPACITY")
        .Profile("--WM-SOLID-OPACITY"),
    // Watermark
    Row("Watermark", "Do Watermark", T::Byte, &S::doWatermark, "0").Words(15),
    Row("Watermark", "Text", T::Text, &S::text, "")
        .Rule(R::WatermarkNotice)
        .Txt("--WM-TEXT")
        .Enables("Do Watermark", 1),
    Row("Watermark", "Fonts", T::Text, &S::fonts, "Arial,Tahoma,Verdana"),
    Row("Watermark", "Font", T::Text, &S::font, "Arial").Txt("--WM-FONT"),
    Row("Watermark", "Font Size", T::Int, &S::fontSize, "14").Int("--WM-FONT-SIZE"),
    Row("Watermark", "Font Leading", T::Int, &S::fontLeading, "0").Int("--WM-FONT-LEADING"),
    Row("Watermark", "Font Colors", T::Text, &S::fontColors,
        "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF"),
    Row("Watermark", "Font Color", T::Text, &S::fontColor, "FFFFFF").Txt("--WM-FONT-COLOR"),
    Row("Watermark", "Font Style", T::Byte, &S::fontStyle, "0").Words(16).Kw("--WM-FONT-STYLE"),
    Row("Watermark", "Font Effect", T::Byte, &S::fontEffect, "0").Words(17).Kw("--WM-FONT-EFFECT"),
    Row("Watermark", "Text Antialiasing", T::Byte, &S::textAntialiasing, "0")
        .Sw("--WM-TEXT-ANTIALIASING"),
    Row("Watermark", "Text Alignment", T::Byte, &S::textAlignment, "0")
        .Words(18)
        .Kw("--WM-TEXT-ALIGNMENT"),
    Row("Watermark", "Text Padding", T::Int, &S::textPadding, "0").Int("--WM-TEXT-PADDING"),
    Row("Watermark", "Text Opacity", T::Int, &S::textOpacity, "255").Int("--WM-TEXT-OPACITY"),
    Row("Watermark", "Back Colors", T::Text, &S::backColors,
        "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF"),
    Row("Watermark", "Back Color", T::Text, &S::backColor, "000000").Txt("--WM-BACK-COLOR"),
    Row("Watermark", "Back Opacity", T::Int, &S::backOpacity, "1").Int("--WM-BACK-OPACITY"),
    Row("Watermark", "Text Boundary", T::Byte, &S::textBoundary, "0")
        .Words(19)
        .Kw("--WM-TEXT-BOUNDARY"),
    Row("Watermark", "Text Position", T::Byte, &S::textPosition, "8")
        .Words(20)
        .Kw("--WM-TEXT-POSITION"),
    Row("Watermark", "Text X Offset", T::Int, &S::textXOffset, "10").Int("--WM-TEXT-X-OFFSET"),
    Row("Watermark", "Text Y Offset", T::Int, &S::textYOffset, "10").Int("--WM-TEXT-Y-OFFSET"),
    Row("Watermark", "Text Rotation", T::Int, &S::textRotation, "0").Int("--WM-TEXT-ROTATION"),
    Row("Watermark", "Text Size", T::Byte, &S::textSize, "0").Words(21).Kw("--WM-TEXT-SIZE"),
    Row("Watermark", "Text Scale", T::Int, &S::textScale, "10"),
    Row("Watermark", "Image", T::Text, &S::image, "").Txt("--WM-IMAGE").Enables("Do Watermark", 2),
    Row("Watermark", "Image Greyscale", T::Byte, &S::imageGreyscale, "0")
        .Sw("--WM-IMAGE-GREYSCALE"),
    Row("Watermark", "Image Opacity", T::Int, &S::imageOpacity, "255").Int("--WM-IMAGE-OPACITY"),
    Row("Watermark", "Image Boundary", T::Byte, &S::imageBoundary, "0")
        .Words(19)
        .Kw("--WM-IMAGE-BOUNDARY"),
    Row("Watermark", "Image Position", T::Byte, &S::imagePosition, "8")
        .Words(20)
        .Kw("--WM-IMAGE-POSITION"),
    Row("Watermark", "Image X Offset", T::Int, &S::imageXOffset, "10").Int("--WM-IMAGE-X-OFFSET"),
    Row("Watermark", "Image Y Offset", T::Int, &S::imageYOffset, "10").Int("--WM-IMAGE-Y-OFFSET"),
    Row("Watermark", "Image Rotation", T::Int, &S::watermarkImageRotation, "0")
        .Int("--WM-IMAGE-ROTATION"),
    Row("Watermark", "Image Size", T::Byte, &S::imageSize, "0").Words(21).Kw("--WM-IMAGE-SIZE"),
    Row("Watermark", "Image Scale", T::Int, &S::imageScale, "10"),
    // Advanced
    Row("Advanced", "Filename Mask", T::Text, &S::filenameMask, "%filename%.%ext%")
        .Txt("--FILENAME-MASK"),
    Row("Advanced", "File Timestamp", T::Byte, &S::fileTimestamp, "0")
        .Words(22)
        .Kw("--FILE-TIMESTAMP"),
    Row("Advanced", "Custom Timestamp", T::Date, &S::customTimestamp, "")
        .Rule(R::Now)
        .Int("--FILE-TIMESTAMP-CUSTOM"),
    Row("Advanced", "Out Folders History", T::Byte, &S::outFoldersHistory, "1"),
    Row("Advanced", "Out Folders Number", T::Byte, &S::outFoldersNumber, "5"),
    Row("Advanced", "Keep Subfolders", T::Byte, &S::keepSubfolders, "1").Sw("--NO-SUBFOLDERS", 0),
    Row("Advanced", "Existing Outputs", T::Byte, &S::existingOutputs, "0")
        .Words(23)
        .Kw("--EXISTING"),
    // File
    Row("File", "Recent Out Folders", T::Text, &S::recentOutFolders, ""),
};

}  // namespace

// A view of the static vector; its rows never move after start-up, so pointers and string views
// taken from them stay valid for the program's life.
std::span<const SettingDef> SettingsTable() { return kTable; }

// A linear scan with exact, case-sensitive comparison that returns the first match. Both parts are
// needed because keys repeat across groups: "Format" in Input and Output, "Image Rotation" in
// Transform and Watermark.
const SettingDef* FindSetting(std::string_view group, std::string_view key) {
  for (const SettingDef& def : kTable) {
    if (def.group == group && def.key == key) return &def;
  }
  return nullptr;
}

std::string SettingToText(const Settings& settings, const SettingDef& def) {
  // The branch is chosen at compile time from which member-pointer type the row holds, not from
  // `def.type`; Date rows point at `int32_t` fields and so take the integer branch exactly like
  // Int rows.
  return std::visit(
      [&](auto member) -> std::string {
        // Reads the field of `settings` that the row's member pointer names.
        const auto& value = settings.*member;
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::string>) {
          return value;
        } else if constexpr (std::is_same_v<V, float>) {
          // Only "Image Gamma" is a float field; the INI helper decides its exact text.
          return FormatIniFloat(value);
        } else {
          // The cast sends byte and int fields through the same `int32_t` overload, so a byte
          // prints as a signed decimal number: a byte holding -56 is written "-56", never as a
          // character.
          return std::to_string(static_cast<int32_t>(value));
        }
      },
      def.field);
}

// The inverse of `SettingToText` for every field type, though byte rows do not round-trip large
// numbers: reading "255" into a byte row stores -1, which is then written back as "-1".
void SetSettingFromText(Settings& settings, const SettingDef& def, std::string_view text) {
  // Dispatches on the member-pointer type the same way as `SettingToText`, so `def.type` plays no
  // part here either.
  std::visit(
      [&](auto member) {
        auto& value = settings.*member;
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::string>) {
          // Copies into an owning string because the view may point into a buffer that does not
          // outlive the call.
          value = std::string(text);
        } else if constexpr (std::is_same_v<V, float>) {
          // Only "Image Gamma" reaches this branch; the INI helper decides how malformed text is
          // read.
          value = ParseIniFloat(text);
        } else if constexpr (std::is_same_v<V, int8_t>) {
          // Only the low eight bits survive, read as signed: 300 holds 44, 200 holds -56.
          value = static_cast<int8_t>(static_cast<uint8_t>(ParseLeadingInt(text) & 0xFF));
        } else {
          // Every `int32_t` field, Date rows included, takes the leading-integer result unchanged,
          // without the eight-bit narrowing that byte rows get.
          value = ParseLeadingInt(text);
        }
      },
      def.field);
}

}  // namespace pictorix
