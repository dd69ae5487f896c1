// The README's option table and the man page are written by hand; they must not fall behind
// the options the program actually reads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "settings/settings_table.h"
#include "settings/text_case.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

std::string SourceFile(const char* relative) {
  const char* root = std::getenv("PICTORIX_SOURCE_DIR");
  return std::string(root != nullptr ? root : ".") + "/" + relative;
}

TEST(Documentation, NamesEveryOption) {
  const std::string readme = testing::ReadBytes(SourceFile("README.md"));
  const std::string manual = testing::ReadBytes(SourceFile("docs/pictorix.1"));
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(manual.empty());
  for (const SettingDef& def : SettingsTable()) {
    if (def.optionName.empty()) continue;
    const std::string name = ToLowerAscii(def.optionName);
    std::string escaped;  // roff spells "-" as "\-"
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    // Followed by "=" or the closing backquote, so --wm-text does not pass for --wm-text-size.
    EXPECT_TRUE(readme.find("`" + name + "=") != std::string::npos ||
                readme.find("`" + name + "`") != std::string::npos)
        << "README lacks " << name;
    EXPECT_TRUE(manual.find(".B " + escaped + "=") != std::string::npos ||
                manual.find(".B " + escaped + "\n") != std::string::npos)
        << "man page lacks " << name;
  }
}

}  // namespace
}  // namespace pictorix
