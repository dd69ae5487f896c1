#include "input/input_set.h"

#include <gtest/gtest.h>

namespace pictorix {
namespace {

TEST(WalkingBucketTest, HashesUtf16CodeUnits) {
  struct Case {
    std::string_view key;
    uint32_t bucket;
  };
  const Case cases[] = {
      {"C:\\a.tif", 319},
      {"C:\\b.tif", 64},
      {"tif", 177},
      {"tiff", 501},
      {"/in/a.tif", 489},
      {"/tmp/x/\xC3\xA9t\xC3\xA9.tif", 451},  // two-byte UTF-8, one code unit each
      {"/p/\xF0\x9F\x98\x80.tif", 116},       // outside the BMP: a surrogate pair
      {"/a\xFF.tif", 142},                    // a stray byte counts as U+FFFD
  };
  for (const Case& c : cases) EXPECT_EQ(WalkingBucket(c.key), c.bucket) << c.key;
}

std::vector<std::string> WalkedPaths(const InputSet& inputs) {
  std::vector<std::string> paths;
  for (const auto& item : inputs.Walk()) paths.push_back(item.path);
  return paths;
}

TEST(InputSetTest, WalksBucketsUpwardAndNewestFirstWithinABucket) {
  InputSet inputs;
  // Buckets: C:\a.tif 319, /in/f10.tif 173, C:\b.tif 64, /in/f98.tif 173.
  for (const char* path : {"C:\\a.tif", "/in/f10.tif", "C:\\b.tif", "/in/f98.tif"}) {
    inputs.Store(path, {true, ""});
  }
  EXPECT_EQ(WalkedPaths(inputs),
            (std::vector<std::string>{"C:\\b.tif", "/in/f98.tif", "/in/f10.tif", "C:\\a.tif"}));

  // Storing again keeps the place; deleting and adding again makes it the newest.
  inputs.Store("/in/f10.tif", {true, "x/"});
  EXPECT_EQ(WalkedPaths(inputs)[2], "/in/f10.tif");
  EXPECT_EQ(inputs.Find("/in/f10.tif")->subfolder, "x/");
  ASSERT_TRUE(inputs.Erase("/in/f10.tif"));
  EXPECT_EQ(inputs.Find("/in/f10.tif"), nullptr);
  inputs.Store("/in/f10.tif", {true, ""});
  EXPECT_EQ(WalkedPaths(inputs),
            (std::vector<std::string>{"C:\\b.tif", "/in/f10.tif", "/in/f98.tif", "C:\\a.tif"}));
}

TEST(InputSetTest, ClearEmptiesTheListButKeepsTheAcceptedExtensions) {
  InputSet inputs;
  EXPECT_EQ(inputs.acceptedExtensions, (std::vector<std::string>{"tif", "tiff"}));
  inputs.Store("/a.tif", {true, ""});
  inputs.Clear();
  EXPECT_TRUE(inputs.Empty());
  EXPECT_TRUE(inputs.Walk().empty());
  EXPECT_EQ(inputs.acceptedExtensions.size(), 2u);
}

}  // namespace
}  // namespace pictorix
