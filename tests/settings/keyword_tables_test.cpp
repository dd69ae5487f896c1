/*
 * Checks both directions of the keyword tables with table-driven cases. KeywordToValue takes a
 * table number and a keyword and gives a value. ValueToKeyword goes from a table number and a
 * value back to a keyword, and for table 4 it also takes the setting's name. Each failing case
 * prints its inputs so the row can be found.
 */
#include "settings/keyword_tables.h"

#include <gtest/gtest.h>

namespace pictorix {
namespace {

// Matching ignores case but not leading spaces, and it must be exact: "STRIKETHROUGHT" maps but
// "STRIKETHROUGH" does not. A keyword, table or empty string without an entry gives 0.
TEST(KeywordToValue, Cases) {
  struct Case {
    int table;
    const char* keyword;
    int value;
  } cases[] = {
      {12, "lanczos", 5},
      {12, "Lanczos", 5},
      {12, "LANCZOS", 5},
      {12, " LANCZOS", 0},  // callers trim, not this lookup
      {1, "48HS", 4},
      {1, "48", 5},
      {1, "8", 1},
      {17, "STRIKETHROUGHT", 2},
      {17, "STRIKETHROUGH", 0},
      {4, "LZW", 6},
      {4, "RLE", 1},
      {4, "zlib9", 3},
      {4, "ADOBEDEFLATE", 5},
      {14, "SOLID", 0},
      {15, "TEXT", 0},  // value-to-keyword only
      {20, "bottomright", 8},
      {22, "custom", 2},
      {2, "random", 4},
      {3, "unknown", 0},
      {-1, "ALL", 0},
      {23, "ALL", 0},
      {23, "rename", 2},
      {24, "SKIP", 0},
      {6, "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeywordToValue(c.table, c.keyword), c.value) << c.table << " " << c.keyword;
  }
}

// Keywords come back lower-case, and in table 4 the same value gives a different keyword for each
// setting name. A value with no keyword there, a negative value or an unknown table gives an empty
// string.
TEST(ValueToKeyword, Cases) {
  struct Case {
    int table;
    int value;
    const char* setting;
    const char* keyword;
  } cases[] = {
      {4, 1, "TIFF Compression", "ccittfax3"},
      {4, 1, "PNG Compression", "zlib1"},
      {4, 1, "EXR Compression", "zip"},
      {4, 1, "BMP Compression", "rle"},
      {4, 1, "TGA Compression", "rle"},
      {4, 8, "TIFF Compression", "logluv"},
      {4, 3, "PNG Compression", "zlib9"},
      {4, 4, "PNG Compression", ""},
      {4, 6, "", ""},
      {12, 5, "", "lanczos"},
      {12, 9, "", ""},
      {20, 8, "", "bottomright"},
      {14, 1, "", "solid"},
      {15, 2, "", "image"},
      {1, 4, "", "48hs"},
      {17, 2, "", "strikethrought"},
      {22, -1, "", ""},
      {40, 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueToKeyword(c.table, c.value, c.setting), c.keyword)
        << c.table << " " << c.value << " " << c.setting;
  }
}

}  // namespace
}  // namespace pictorix
