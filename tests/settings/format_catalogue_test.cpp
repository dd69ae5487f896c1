/*
 * Checks the output and input format catalogues, lookup by lower-case extension, the depth lists
 * of output formats, and that the product offers only tiff input and jpg output.
 */
#include "settings/format_catalogue.h"

#include <gtest/gtest.h>

namespace pictorix {
namespace {

TEST(FormatCatalogue, TablesAndLookups) {
  EXPECT_EQ(OutputFormatCatalogue().size(), 20u);
  EXPECT_EQ(InputFormatCatalogue().size(), 79u);
  // Lookups are case-sensitive: upper-case names find nothing.
  EXPECT_EQ(FindOutputFormat("JPG"), nullptr);
  const OutputFormatEntry* jpg = FindOutputFormat("jpg");
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(jpg->formatId, 2);
  EXPECT_EQ(jpg->description, "JPEG File Format");
  // A depth list parses into the bit depths it names.
  EXPECT_EQ(ParseDepthList(jpg->depths), (std::vector<int>{8, 24}));
  EXPECT_EQ(ParseDepthList(FindOutputFormat("tiff")->depths),
            (std::vector<int>{1, 4, 8, 24, 32, 48, 96}));
  // Several extensions share one group: tif and tiff both belong to tiff, apm to wmf.
  EXPECT_EQ(FindInputFormat("tif")->group, "tiff");
  EXPECT_EQ(FindInputFormat("tiff")->group, "tiff");
  EXPECT_EQ(FindInputFormat("apm")->group, "wmf");
  EXPECT_EQ(FindInputFormat("apm")->description, "Aldus Placeable Metafile");
  EXPECT_EQ(FindInputFormat("TIF"), nullptr);
}

TEST(FormatCatalogue, TheProductIsTiffToJpeg) {
  // One format is offered each way, and IsOfferedOutputFormat is true for jpg alone, in lower case
  // only.
  EXPECT_EQ(OfferedOutputFormats(), std::vector<std::string>{"jpg"});
  EXPECT_EQ(OfferedInputFormats(), std::vector<std::string>{"tiff"});
  EXPECT_TRUE(IsOfferedOutputFormat("jpg"));
  EXPECT_FALSE(IsOfferedOutputFormat("png"));
  EXPECT_FALSE(IsOfferedOutputFormat("JPG"));
}

}  // namespace
}  // namespace pictorix
