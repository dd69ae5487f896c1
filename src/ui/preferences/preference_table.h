// The preferences pages as data: each page and sub-page is a list of rows naming the caption,
// the shape of the value control and the setting it edits. The shapes are built and bound by
// row_shapes.cpp; a new setting needs one row here and nothing else.
#pragma once

#include <QSize>
#include <span>
#include <string_view>
#include <vector>

namespace pictorix {

enum class Shape {
  DropDown,      // fixed entries; the setting holds the row index
  CheckBox,      // 1 when checked
  Text,          // a text field, stored without stray spaces and line breaks
  Number,        // a digits-only field read as a whole number, and a unit drop-down
  Slider,        // a trackbar paired with a spin field
  Swatch,        // a colour button and the colour's hex text
  ColourList,    // a colour drop-down filled from a colour list, with "..." to add colours
  FontList,      // a drop-down of "Fonts", with "..." for the font requester
  ImagePath,     // a path field, with "..." for the image dialog
  DateTime,      // a date and time picker
  Theme,         // the installed themes, remembering their folder names
  InputFormat,   // the offered input formats
  OutputFormat,  // the offered output formats
  BitsPerPixel,  // "Auto" and the depths an output format accepts
};

// How a slider's spin shows its value: as is; centred on 0 while the trackbar runs from 0
// (brightness, contrast); in hundredths with two decimals (gamma).
enum class SliderScale { Whole, Centred, Hundredths };

struct Choice {
  const char* text;  // key in group "Preferences", or the text itself when literal
  int data = 0;      // item data, where the row's users need more than the index
  bool literal = false;
};

struct RowEntry {
  Shape shape;
  const char* caption;  // key in group "Preferences"
  std::string_view group;
  std::string_view key;  // empty: the row edits no setting
  std::vector<Choice> choices = {};
  int low = 0, high = 0;  // slider range, as the spin shows it
  SliderScale scale = SliderScale::Whole;
  std::string_view unitKey = {};  // number rows whose unit is a setting of the same group
  std::string_view listKey = {};  // colour lists: the list setting of the same group
  std::string_view format = {};   // bits-per-pixel rows: the output format
};

// A part of a page shown only for one choice of the page's first row. An inner size makes it
// a scroll area.
struct SubPageEntry {
  std::string_view name;
  std::vector<RowEntry> rows;
  QSize inner = {};
};

struct PageEntry {
  const char* name;  // key in group "Preferences"
  std::vector<RowEntry> rows;
  std::vector<SubPageEntry> subPages = {};
  QSize inner = {};  // a scroll area of that inner size, or a plain page
};

// The nine pages in list order.
std::span<const PageEntry> PreferencePages();

inline constexpr int kPageGeneral = 0;
inline constexpr int kPageInterface = 1;
inline constexpr int kPageInput = 2;
inline constexpr int kPageOutput = 3;
inline constexpr int kPageTransform = 4;
inline constexpr int kPageAdjustment = 5;
inline constexpr int kPageFrame = 6;
inline constexpr int kPageWatermark = 7;
inline constexpr int kPageAdvanced = 8;

}  // namespace pictorix
