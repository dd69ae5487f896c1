/*
 * Checks that the converter search link keeps only ASCII letters and digits of both extensions,
 * and is empty when either side has none.
 */
#include "net/web_links.h"

#include <gtest/gtest.h>

namespace pictorix {
namespace {

TEST(ConverterSearchUrl, KeepsLettersAndDigitsAsTyped) {
  EXPECT_EQ(KeepAlphanumeric(" .t_i-f! 09zZ\xC3\xA9"), "tif09zZ");
  EXPECT_EQ(ConverterSearchUrl(".tif!", "JPG"), "https://www.veltrano.example/find/tif-JPG/");
  EXPECT_EQ(ConverterSearchUrl("...", "JPG"), "");
  EXPECT_EQ(ConverterSearchUrl("tif", ""), "");
}

}  // namespace
}  // namespace pictorix
