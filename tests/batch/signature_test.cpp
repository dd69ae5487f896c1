#include "batch/signature.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace pictorix {
namespace {

TEST(IdentifySignatureTest, NamesFilesByTheirFirstBytes) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    const char* name;
  };
  const Case cases[] = {
      {"II*\0\x08\0\0\0"s, "TIFF (LE)"},
      {"MM\0*\0\0\0\x08"s, "TIFF (BE)"},
      {"II*\0\x10\0\0\0CR\x02\0"s, "CR2"},  // the later, longer entry wins
      {"II*\0\x10\0\0\0C"s, "TIFF (LE)"},   // CR2 needs its tenth byte
      {"II*", kUnrecognizedSignature},      // the fourth byte is missing
      {"", kUnrecognizedSignature},
      {"ftyp3gp4", "3GP"},  // tested at offset 0
      {"AT&TFORM\x01\x02\x03\x04"
       "DJVU",
       "DJVU"},                                      // wildcards in the middle
      {"AT&TFORM\x01\x02", kUnrecognizedSignature},  // a wildcard beyond the end never matches
      {"\xFF\xD8\xFF\xE1\x12\x34"
       "Exif\0\0"s,
       "JPEG/EXIF"},
      {"\x89PNG\r\n\x1A\n", "PNG"},
      {"SQLite format 3\0"s, "SQLITE/DB"},
      {"hello", kUnrecognizedSignature},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    testing::WriteBytes(dir.File("file"), c.bytes);
    EXPECT_EQ(IdentifySignature(dir.File("file")), c.name) << c.name;
  }
  EXPECT_EQ(IdentifySignature(dir.File("missing")), kUnrecognizedSignature);
  EXPECT_EQ(IdentifySignature(dir.Path()), kUnrecognizedSignature);
}

}  // namespace
}  // namespace pictorix
