/*
 * Maps setting keywords to numbers and back through twenty-four fixed tables, each a list of
 * keyword and value rows chosen by its index. KeywordToValue upper-cases its input and searches a
 * table's rows, and ValueToKeyword lower-cases what it finds. Table 4 holds the compression words
 * of five settings whose values overlap, so for that table the value-to-keyword direction uses a
 * per-setting word list instead of the rows.
 */
#include "settings/keyword_tables.h"

#include <span>
#include <vector>

#include "settings/text_case.h"

namespace pictorix {
namespace {

struct KeywordRow {
  std::string_view keyword;
  int value;
};

using Rows = std::vector<KeywordRow>;

// The vector index is the table number callers pass. Every table's first row has value 0, so an
// unmatched word and the first keyword give the same number.
const std::vector<Rows>& Tables() {
  static const std::vector<Rows> tables = {
      /* 0 */ {{"AUTO", 0}, {"BGRA", 1}, {"RGBA", 2}},
      /* 1 */ {{"AUTO", 0}, {"8", 1}, {"16", 2}, {"24", 3}, {"48HS", 4}, {"48", 5}},
      /* 2 */ {{"ALL", 0}, {"FIRST", 1}, {"MIDDLE", 2}, {"LAST", 3}, {"RANDOM", 4}},
      /* 3 */ {{"NONE", 0}, {"LINEAR", 1}, {"AL", 2}, {"DRR", 3}, {"GD", 4}},
      /* 4 */
      {{"NONE", 0},
       {"RLE", 1},
       {"ZIP", 1},
       {"PIZ", 2},
       {"PXR24", 3},
       {"B44", 4},
       {"ZLIB1", 1},
       {"ZLIB6", 2},
       {"ZLIB9", 3},
       {"CCITTFAX3", 1},
       {"CCITTFAX4", 2},
       {"PACKBITS", 3},
       {"DEFLATE", 4},
       {"ADOBEDEFLATE", 5},
       {"LZW", 6},
       {"JPEG", 7},
       {"LOGLUV", 8}},
      /* 5 */ {{"AUTO", 0}, {"EXACT", 1}},
      /* 6 */ {{"RGB", 0}, {"CMYK", 1}, {"LAB", 2}},
      /* 7 */ {{"NONE", 0}, {"LOW", 1}, {"MEDIUM", 2}, {"HIGH", 3}},
      /* 8 */ {{"STANDARD", 0}, {"SIMPLE", 1}, {"OPTIMIZED", 2}, {"PROGRESSIVE", 3}},
      /* 9 */ {{"SIMPLE", 0}, {"ADVANCED", 1}},
      /* 10 */ {{"PIXELS", 0}, {"PERCENT", 1}},
      /* 11 */ {{"ALLIMAGES", 0}, {"LARGEIMAGES", 1}},
      /* 12 */
      {{"BOX", 0},
       {"BILINEAR", 1},
       {"BSPLINE", 2},
       {"BICUBIC", 3},
       {"CATMULLROM", 4},
       {"LANCZOS", 5}},
      /* 13 */
      {{"FS", 0},
       {"BAYER4", 1},
       {"BAYER8", 2},
       {"BAYER16", 3},
       {"CLUSTER6", 4},
       {"CLUSTER8", 5},
       {"CLUSTER16", 6}},
      /* 14 */ {{"NONE", 0}, {"SOLID", 1}},
      /* 15 */ {{"NONE", 0}, {"TEXT", 1}, {"IMAGE", 2}},
      /* 16 */ {{"REGULAR", 0}, {"BOLD", 1}, {"ITALIC", 2}, {"BOLDITALIC", 3}},
      /* 17 */ {{"NONE", 0}, {"UNDERLINE", 1}, {"STRIKETHROUGHT", 2}},
      /* 18 */ {{"LEFT", 0}, {"CENTER", 1}, {"RIGHT", 2}},
      /* 19 */ {{"IMAGE", 0}, {"FRAME", 1}},
      /* 20 */
      {{"TOPLEFT", 0},
       {"TOPCENTER", 1},
       {"TOPRIGHT", 2},
       {"MIDDLELEFT", 3},
       {"MIDDLECENTER", 4},
       {"MIDDLERIGHT", 5},
       {"BOTTOMLEFT", 6},
       {"BOTTOMCENTER", 7},
       {"BOTTOMRIGHT", 8}},
      /* 21 */ {{"FIXED", 0}},
      /* 22 */ {{"CURRENT", 0}, {"ORIGINAL", 1}, {"CUSTOM", 2}},
      /* 23 */ {{"OVERWRITE", 0}, {"SKIP", 1}, {"RENAME", 2}},
  };
  return tables;
}

constexpr int kCompressionTable = 4;

// Each compression setting owns a run of rows of table 4, its values 0, 1, 2, ... in order.
std::vector<std::string_view> CompressionKeywords(std::string_view settingKey) {
  if (settingKey == "BMP Compression" || settingKey == "TGA Compression") return {"NONE", "RLE"};
  if (settingKey == "EXR Compression") return {"NONE", "ZIP", "PIZ", "PXR24", "B44"};
  if (settingKey == "PNG Compression") return {"NONE", "ZLIB1", "ZLIB6", "ZLIB9"};
  if (settingKey == "TIFF Compression") {
    return {"NONE",         "CCITTFAX3", "CCITTFAX4", "PACKBITS", "DEFLATE",
            "ADOBEDEFLATE", "LZW",       "JPEG",      "LOGLUV"};
  }
  return {};
}

}  // namespace

int KeywordToValue(int table, std::string_view keyword) {
  // Tables 14 and 15 always read as 0 here, though ValueToKeyword still serves them.
  if (table < 0 || table >= static_cast<int>(Tables().size()) || table == 14 || table == 15) {
    return 0;
  }
  // Matching is exact after upper-casing: "bgra" finds BGRA in table 0, but " bgra" does not.
  const std::string upper = ToUpperAscii(keyword);
  for (const KeywordRow& row : Tables()[table]) {
    if (row.keyword == upper) return row.value;
  }
  return 0;
}

std::string ValueToKeyword(int table, int value, std::string_view settingKey) {
  if (table == kCompressionTable) {
    const auto keywords = CompressionKeywords(settingKey);
    // Range check against the setting's own list: for "BMP Compression" only 0 and 1 have words.
    if (value < 0 || value >= static_cast<int>(keywords.size())) return {};
    return ToLowerAscii(keywords[value]);
  }
  if (table < 0 || table >= static_cast<int>(Tables().size())) return {};
  // The first row with the value wins and comes back in lower case: table 12, value 5 gives
  // "lanczos".
  for (const KeywordRow& row : Tables()[table]) {
    if (row.value == value) return ToLowerAscii(row.keyword);
  }
  return {};
}

}  // namespace pictorix
