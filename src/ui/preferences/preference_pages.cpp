// Every page of the preferences window, row by row.
#include <initializer_list>

#include "settings/settings_table.h"
#include "ui/preferences/preference_table.h"

namespace pictorix {

namespace {

using Keys = std::initializer_list<const char*>;

// Numbers the keys by their position, so each entry's item data equals its row index: {"None",
// "RLE"} gives 0 and 1. No entry is marked literal.
std::vector<Choice> Entries(Keys keys) {
  std::vector<Choice> choices;
  int index = 0;
  for (const char* key : keys) choices.push_back({key, index++});
  return choices;
}

// A drop-down whose item data is the position from Entries. Changing the order of the keys changes
// the indices that the settings store, and the indices the window's rules compare against.
RowEntry Drop(const char* caption, std::string_view group, std::string_view key, Keys keys) {
  return {Shape::DropDown, caption, group, key, Entries(keys)};
}
// Entries whose item data is given with them (the font flags of style and effect).
RowEntry DropWithData(const char* caption, std::string_view group, std::string_view key,
                      std::vector<Choice> choices) {
  // The choices keep the data they were given, so rows can be reordered without changing what they
  // store.
  return {Shape::DropDown, caption, group, key, std::move(choices)};
}
// A check box row needs no choices; 1 is stored when checked.
RowEntry Check(const char* caption, std::string_view group, std::string_view key) {
  return {Shape::CheckBox, caption, group, key};
}
// The unit goes in as the only choice, so the unit drop-down offers that single entry, e.g.
// "Bytes". Rows with a selectable unit replace the choices afterwards, as width and height do in
// BuildPages.
RowEntry Number(const char* caption, std::string_view group, std::string_view key,
                const char* unit) {
  return {Shape::Number, caption, group, key, Entries({unit})};
}
// low and high are the range shown in the spin, not the trackbar's. For Centred, -100..100 appears
// in the spin while the trackbar starts at 0.
RowEntry Slider(const char* caption, std::string_view group, std::string_view key, int low,
                int high, SliderScale scale = SliderScale::Whole) {
  return {Shape::Slider, caption, group, key, {}, low, high, scale};
}
// A colour button with the colour's hex text, bound to a single colour setting.
RowEntry Swatch(const char* caption, std::string_view group, std::string_view key) {
  return {Shape::Swatch, caption, group, key};
}

// Shared by the gif, ico and tiff sub-pages, so the same index means the same loading mode for
// each of them.
const Keys kFrameLoading = {"All Frames", "First Frame", "Middle Frame", "Last Frame",
                            "Random Frame"};
// Shared by the text and image watermark sub-pages.
const Keys kBoundaries = {"Bound Image", "Bound Frame"};
// Nine positions in reading order: index 0 is top-left, 4 is middle-center and 8 is bottom-right.
const Keys kPositions = {"Top-Left",    "Top-Center",    "Top-Right",
                         "Middle-Left", "Middle-Center", "Middle-Right",
                         "Bottom-Left", "Bottom-Center", "Bottom-Right"};

// Sub-page names are matched against the entry chosen on the input format row, and only the
// matching sub-page is shown. The order of "RAW Load As" matters to the window: indices 1 and 2
// enable the header and geometry rows, and indices 4 and 5 enable tone mapping. None of these
// sub-pages has an inner size, so each is a plain area.
std::vector<SubPageEntry> InputSubPages() {
  const char* g = "Input";
  return {
      {"dds", {Drop("Load As", g, "DDS Load As", {"Auto", "BGRA", "RGBA"})}},
      {"gif", {Drop("Frame Loading", g, "GIF Frame Loading", kFrameLoading)}},
      {"ico", {Drop("Frame Loading", g, "ICO Frame Loading", kFrameLoading)}},
      {"psd", {Drop("Color Mode", g, "PSD Color Mode", {"RGB", "CMYK", "LAB"})}},
      {"raw",
       {Drop("Load As", g, "RAW Load As", {"Auto", "RGB8", "RGB16", "RGB24", "RGB48HS", "RGB48"}),
        Number("Header Size", g, "RAW Header Size", "Bytes"),
        Number("Image Width", g, "RAW Image Width", "Pixels"),
        Number("Image Height", g, "RAW Image Height", "Pixels"),
        Drop("Tone Mapping", g, "RAW Tone Mapping",
             {"None", "Linear", "Adaptive Logarithmic", "DR Reduction", "Gradient Domain"})}},
      {"tiff",
       {Drop("Frame Loading", g, "TIFF Frame Loading", kFrameLoading),
        Check("Apply Orientation", g, "TIFF Orientation")}},
  };
}

// The rows each output format has after its bits-per-pixel row.
std::vector<RowEntry> OutputFormatRows(std::string_view format) {
  const char* g = "Output";
  // Compared against the setting's format tag. The rows returned here follow the bits-per-pixel
  // row on that format's sub-page.
  if (format == "bmp") {
    return {Drop("Compression", g, "BMP Compression", {"None", "RLE"}),
            Drop("Color Table", g, "BMP Color Table", {"Auto", "Exact"})};
  }
  if (format == "exr") {
    return {Drop("Compression", g, "EXR Compression", {"None", "ZIP", "PIZ", "PXR24", "B44"})};
  }
  if (format == "jpg") {
    // The quality row: a slider running from 1 to 100 whose spin shows whole values.
    return {Slider("Image Quality", g, "JPG Quality", 1, 100),
            Drop("Chroma Subsampling", g, "JPG Chroma", {"None", "Low", "Medium", "High"}),
            Drop("Save As", g, "JPG Save As",
                 {"Baseline Standard", "Baseline Simple", "Baseline Optimized", "Progressive"})};
  }
  // PCX is always written with RLE; the row only says so.
  if (format == "pcx") return {Drop("Compression", g, {}, {"RLE"})};
  if (format == "png") {
    return {Drop("Compression", g, "PNG Compression", {"None", "ZLIB1", "ZLIB6", "ZLIB9"}),
            Check("Interlaced", g, "PNG Interlaced")};
  }
  if (format == "tga") return {Drop("Compression", g, "TGA Compression", {"None", "RLE"})};
  if (format == "tiff") {
    return {Drop("Compression", g, "TIFF Compression",
                 {"None", "CCITTFAX3", "CCITTFAX4", "PACKBITS", "DEFLATE", "ADOBEDEFLATE", "LZW",
                  "JPEG", "LOGLUV"}),
            Drop("Color Mode", g, "TIFF Color Mode", {"RGB", "CMYK"})};
  }
  if (format == "webp") return {Slider("Image Quality", g, "WEBP Quality", 1, 100)};
  // A format with a bits-per-pixel setting but no branch here gets a sub-page holding only its
  // bits-per-pixel row.
  return {};
}

// One sub-page per format that has a bits-per-pixel setting, in the settings' order.
std::vector<SubPageEntry> OutputSubPages() {
  // The settings table decides both which sub-pages exist and their order. A definition in group
  // "Output" whose key ends in " BPP" produces a sub-page named by its format tag. The first row
  // is the bits-per-pixel row, followed by OutputFormatRows for that tag.
  std::vector<SubPageEntry> pages;
  for (const SettingDef& def : SettingsTable()) {
    // Definitions from other groups, and Output keys without the suffix, are skipped. Only
    // bits-per-pixel keys start a sub-page.
    if (def.group != "Output" || !def.key.ends_with(" BPP")) continue;
    RowEntry bpp{Shape::BitsPerPixel, "Bits Per Pixel", def.group, def.key};
    // The bits-per-pixel row needs the format to know which depths to offer beside "Auto".
    bpp.format = def.formatTag;
    std::vector<RowEntry> rows{bpp};
    // The format rows come from a temporary vector, so they are moved rather than copied.
    for (RowEntry& row : OutputFormatRows(def.formatTag)) rows.push_back(std::move(row));
    pages.push_back({def.formatTag, std::move(rows)});
  }
  return pages;
}

// Page order must match the kPage constants and the order of the window's page list, which maps a
// list index to the built page. Within a page, a row's position in its list sets its vertical
// place. The window looks sub-pages up as "page/sub", e.g. "Frame/solid", and selects the Input
// and Output sub-page lists by the page names "Input" and "Output".
std::vector<PageEntry> BuildPages() {
  const char* t = "Transform";
  const char* a = "Adjustment";
  const char* f = "Frame";
  const char* w = "Watermark";
  const char* v = "Advanced";
  // The width starts as a number row, then swaps its single unit for a Pixels/Percent drop-down.
  // The chosen unit is stored in the same group under "Image Width Unit".
  RowEntry width = Number("Image Width", t, "Image Width", "Pixels");
  width.choices = Entries({"Pixels", "Percent"});
  width.unitKey = "Image Width Unit";
  // Built the same way as the width, with its unit stored under "Image Height Unit".
  RowEntry height = Number("Image Height", t, "Image Height", "Pixels");
  height.choices = Entries({"Pixels", "Percent"});
  height.unitKey = "Image Height Unit";
  // The row helpers cannot set listKey, so colour list rows are built directly. "Font Color" holds
  // the chosen colour, and "Font Colors" is the list that fills and grows the drop-down.
  RowEntry fontColor{Shape::ColourList, "Font Color", w, "Font Color"};
  fontColor.listKey = "Font Colors";
  // The same arrangement as the font colour, with "Back Color" as the value and "Back Colors" as
  // its list.
  RowEntry backColor{Shape::ColourList, "Background Color", w, "Back Color"};
  backColor.listKey = "Back Colors";

  // The Language row has an empty key and one literal "English" entry, so it stores nothing;
  // ApplyPreferences sets the language to "en" itself. A page whose first row chooses a sub-page
  // relies on that row's index: Do Frame 1 shows "solid", and Do Watermark 1 and 2 show "text" and
  // "image". Transform, Adjustment and the larger sub-pages carry inner sizes, so they scroll.
  return {
      {"General",
       {{Shape::DropDown, "Language", "General", {}, {{"English", 0, true}}},
        Drop("Check for Updates", "General", "Update Range",
             {"Every day", "Every week", "Every month", "Every 3 months", "Every 6 months",
              "Never"}),
        Check("Save window position", "General", "Save Window Position")}},
      {"Interface",
       {{Shape::Theme, "UI Theme", "Interface", "UI Theme"},
        Drop("UI Size", "Interface", "UI Size",
             {"Small", "Medium", "Large", "Extra Large", "Huge"})}},
      {"Input", {{Shape::InputFormat, "Input Format", "Input", "Format"}}, InputSubPages()},
      {"Output", {{Shape::OutputFormat, "Output Format", "Output", "Format"}}, OutputSubPages()},
      {"Transform",
       {Check("Image Rotation", t, "Do Image Rotation"),
        Drop("Rotation Type", t, "Image Rotation Type", {"Simple Rotation", "Advanced Rotation"}),
        Slider("Rotation Angle", t, "Image Rotation", 0, 360),
        Swatch("Background Color", t, "Image Rotation Back Color"),
        Check("Image Resize", t, "Do Image Resize"), width, height,
        Check("Keep Aspect Ratio", t, "Keep Aspect Ratio"),
        Drop("Resize Type", t, "Image Resize Type", {"All Images", "Large Images"}),
        Drop("Resize Algorithm", t, "Image Resize Algorithm",
             {"Box", "Bilinear", "Bspline", "Bicubic", "Catmullrom", "Lanczos"}),
        Check("Image Flip Horizontal", t, "Do Image Flip Horizontal"),
        Check("Image Flip Vertical", t, "Do Image Flip Vertical")},
       {},
       {420, 375}},
      {"Adjustment",
       {Slider("Image Brightness", a, "Image Brightness", -100, 100, SliderScale::Centred),
        Slider("Image Contrast", a, "Image Contrast", -100, 100, SliderScale::Centred),
        Slider("Image Gamma", a, "Image Gamma", 1, 999, SliderScale::Hundredths),
        Check("Image Invert", a, "Image Invert"), Check("Image Greyscale", a, "Do Image Greyscale"),
        Check("Image Threshold", a, "Do Image Threshold"),
        Slider("Threshold Level", a, "Image Threshold", 0, 255),
        Check("Image Dither", a, "Do Image Dither"),
        Drop("Dither Algorithm", a, "Image Dither Algorithm",
             {"FS", "Bayer4", "Bayer8", "Bayer16", "Cluster6", "Cluster8", "Cluster16"})},
       {},
       {420, 285}},
      {"Frame",
       {Drop("Frame Type", f, "Do Frame", {"None", "Frame Solid"})},
       {{"solid",
         {Number("Left", f, "Solid Left", "Pixels"), Number("Right", f, "Solid Right", "Pixels"),
          Number("Top", f, "Solid Top", "Pixels"), Number("Bottom", f, "Solid Bottom", "Pixels"),
          Swatch("Left Color", f, "Solid Left Color"),
          Swatch("Right Color", f, "Solid Right Color"), Swatch("Top Color", f, "Solid Top Color"),
          Swatch("Bottom Color", f, "Solid Bottom Color"),
          Slider("Opacity", f, "Solid Opacity", 1, 255)},
         {420, 310}}}},
      {"Watermark",
       {Drop("Watermark Type", w, "Do Watermark", {"None", "Watermark Text", "Watermark Image"})},
       {{"text",
         {{Shape::Text, "Text", w, "Text"},
          {Shape::FontList, "Font", w, "Font"},
          Number("Font Size", w, "Font Size", "Points"),
          Number("Font Leading", w, "Font Leading", "Pixels"),
          fontColor,
          DropWithData("Font Style", w, "Font Style",
                       {{"Regular", 0}, {"Bold", 256}, {"Italic", 512}, {"Bold Italic", 768}}),
          DropWithData("Font Effect", w, "Font Effect",
                       {{"None", 0}, {"Underline", 4}, {"Strikeout", 8}}),
          Check("Antialiasing", w, "Text Antialiasing"),
          Drop("Text Alignment", w, "Text Alignment",
               {"Align Left", "Align Center", "Align Right"}),
          Number("Text Padding", w, "Text Padding", "Pixels"),
          Slider("Text Opacity", w, "Text Opacity", 1, 255),
          backColor,
          Slider("Background Opacity", w, "Back Opacity", 1, 255),
          Drop("Boundary", w, "Text Boundary", kBoundaries),
          Drop("Position", w, "Text Position", kPositions),
          Number("X-Offset", w, "Text X Offset", "Pixels"),
          Number("Y-Offset", w, "Text Y Offset", "Pixels"),
          Slider("Rotation Angle", w, "Text Rotation", 0, 360),
          Drop("Size", w, "Text Size", {"Fixed"}),
          Slider("Scale", w, "Text Scale", 1, 200)},
         {420, 610}},
        {"image",
         {{Shape::ImagePath, "Image", w, "Image"},
          Check("Image Greyscale", w, "Image Greyscale"),
          Slider("Opacity", w, "Image Opacity", 1, 255),
          Drop("Boundary", w, "Image Boundary", kBoundaries),
          Drop("Position", w, "Image Position", kPositions),
          Number("X-Offset", w, "Image X Offset", "Pixels"),
          Number("Y-Offset", w, "Image Y Offset", "Pixels"),
          Slider("Rotation Angle", w, "Image Rotation", 0, 360),
          Drop("Size", w, "Image Size", {"Fixed"}),
          Slider("Scale", w, "Image Scale", 1, 200)},
         {420, 310}}}},
      {"Advanced",
       {{Shape::Text, "Filename Mask", v, "Filename Mask"},
        Drop("File Timestamp", v, "File Timestamp", {"Current", "Original", "Custom"}),
        {Shape::DateTime, "Custom Timestamp", v, "Custom Timestamp"},
        Drop("Out Folders History", v, "Out Folders History", {"Clean On Exit", "Keep Folders"}),
        Slider("Out Folders Number", v, "Out Folders Number", 1, 50),
        Check("Keep Subfolders", v, "Keep Subfolders"),
        Drop("Existing Outputs", v, "Existing Outputs",
             {"Existing Overwrite", "Existing Skip", "Existing Rename"})}},
  };
}

}  // namespace

std::span<const PageEntry> PreferencePages() {
  // Built once, on the first call, as a function-local static, so the returned span stays valid
  // for the rest of the program.
  static const std::vector<PageEntry> pages = BuildPages();
  return pages;
}

}  // namespace pictorix
