// The shell completion scripts made at build time, run in the shells themselves: Bash through
// bash-completion as on Tab, Zsh in a real interactive shell on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_table.h"
#include "settings/text_case.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

using testing::RunProgram;

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder with a subfolder and a picture, to see which completions offer which.
    std::filesystem::create_directory(folder_.File("scans"));
    testing::WriteBytes(folder_.File("page.tif"), "II*");
  }

  // What Bash offers on Tab at the end of `line`, sorted.
  std::vector<std::string> BashOffers(const std::string& line) {
    const testing::ProgramResult result = RunProgram(
        "/bin/bash",
        {kCompletionHelpers + std::string("/complete_bash.sh"), PICTORIX_BASH_COMPLETION, line},
        folder_.Path());
    EXPECT_EQ(result.exitCode, 0) << line;
    std::vector<std::string> offers = result.lines;
    std::sort(offers.begin(), offers.end());
    return offers;
  }

  static constexpr const char* kCompletionHelpers = PICTORIX_TEST_SCRIPTS;
  testing::TempDir folder_;
};

TEST_F(CompletionTest, BashOffersOptionsValuesAndPaths) {
  using Offers = std::vector<std::string>;
  const struct {
    const char* line;
    Offers offers;
  } cases[] = {
      {"pictorix --jpg-q", {"--jpg-quality="}},
      {"pictorix --dither=bay", {"bayer16", "bayer4", "bayer8"}},
      {"pictorix --WM-Font-Style=b", {"bold", "bolditalic"}},  // names in any case
      {"pictorix -c ", {"jpg"}},
      {"pictorix --conversion=", {"jpg"}},
      {"pictorix -o ", {"scans"}},  // folders only
      {"pictorix -i ", {"page.tif", "scans"}},
      {"pictorix --profile=", {"page.tif", "scans"}},
      {"pictorix --jpg-quality=", {}},  // a number: nothing to offer
      // Help only as the first word.
      {"pictorix --he", {"--height-unit=", "--height=", "--help"}},
      {"pictorix -i page.tif --he", {"--height-unit=", "--height="}},
      {"pictorix -t ", {"scans"}},
      {"pictorix ", {"page.tif", "scans"}},  // what the window opens
  };
  for (const auto& c : cases) EXPECT_EQ(BashOffers(c.line), c.offers) << c.line;
}

TEST_F(CompletionTest, BashOffersEveryOptionTheProgramReads) {
  const std::vector<std::string> offers = BashOffers("pictorix -");
  const std::set<std::string> offered(offers.begin(), offers.end());
  for (const char* name :
       {"-i", "--input=", "-o", "--output=", "-c", "--profile=", "--quiet", "--debug", "--pause",
        "--jobs=", "--file-timeout=", "--memory-limit=", "--shard=", "--help", "--version"}) {
    EXPECT_TRUE(offered.count(name)) << name;
  }
  for (const SettingDef& def : SettingsTable()) {
    if (def.optionName.empty()) continue;
    const std::string name =
        ToLowerAscii(def.optionName) + (def.optionKind == OptionValueKind::Switch ? "" : "=");
    EXPECT_TRUE(offered.count(name)) << name;
  }
}

TEST_F(CompletionTest, ZshCompletesInARealShell) {
  if (!std::filesystem::exists("/usr/bin/zsh")) GTEST_FAIL() << "zsh is missing: scripts/deps.sh";
  const std::string scriptFolder =
      std::filesystem::path(PICTORIX_ZSH_COMPLETION).parent_path().string();
  // Each line as Tab leaves it; a single match is followed by a blank, "=" forms are not.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pictorix --jpg-q", "pictorix --jpg-quality="},
      {"pictorix --dither=bayer1", "pictorix --dither=bayer16 "},
      {"pictorix -o s", "pictorix -o scans/"},
      {"pictorix -c ", "pictorix -c jpg "},
      {"pictorix --wm-image=pa", "pictorix --wm-image=page.tif "},
      {"pictorix --hel", "pictorix --help "},
      {"pictorix -i page.tif --hel", "pictorix -i page.tif --hel"},  // help only as the first
  };
  std::vector<std::string> arguments = {"-f", kCompletionHelpers + std::string("/complete_zsh.zsh"),
                                        scriptFolder};
  for (const auto& c : cases) arguments.push_back(c.first);
  const testing::ProgramResult result = RunProgram("/usr/bin/zsh", arguments, folder_.Path());
  ASSERT_EQ(result.exitCode, 0);
  ASSERT_EQ(result.lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(result.lines[i], cases[i].second) << cases[i].first;
  }
}

}  // namespace
}  // namespace pictorix
