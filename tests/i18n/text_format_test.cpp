#include "i18n/text_format.h"

#include <gtest/gtest.h>

namespace pictorix {
namespace {

TEST(TextFormatTest, FillsPlaceholders) {
  struct Case {
    std::string_view text, s1, s2, s3, s4, expected;
  };
  const Case cases[] = {
      {"Files converted: %s1% of %s2%", "5", "7", "", "", "Files converted: 5 of 7"},
      {"%s1%-%s2%-%s3%-%s4%", "a", "b", "c", "d", "a-b-c-d"},
      {"%S1% and %s1%", "x", "", "", "", "x and x"},  // any letter case, every occurrence
      {"(%s1%/%s2%)", "", "7", "", "", "(%s1%/7)"},   // an empty value leaves its placeholder
      // One placeholder after the other: a value may carry a later placeholder along.
      {"%s1%", "<%s2%>", "b", "", "", "<b>"},
      {"%s2%", "a", "%s1%", "", "", "%s1%"},
      {"no placeholders", "a", "b", "c", "d", "no placeholders"},
      {"", "a", "", "", "", ""},
      {"%s1", "a", "", "", "", "%s1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatText(c.text, c.s1, c.s2, c.s3, c.s4), c.expected) << c.text;
  }
}

TEST(TextFormatTest, VersionAndTitle) {
  const std::pair<int, std::string_view> versions[] = {{310, "3.1"}, {312, "3.1.2"}, {300, "3.0"}};
  for (const auto& [version, text] : versions) EXPECT_EQ(VersionText(version), text) << version;
  EXPECT_EQ(TitleWithVersion("Veltrano Pictorix", 310), "Veltrano Pictorix 3.1");
  EXPECT_EQ(TitleWithVersion(ProductTitle, ProgramVersion), "Veltrano Pictorix 3.1");
}

}  // namespace
}  // namespace pictorix
