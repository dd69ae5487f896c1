// The frame and the text watermark as a console user gets them: the built program converting a
// TIFF, with fonts made by the run itself and no display to talk to.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "cli/help_text.h"
#include "engine/bitmap.h"
#include "engine/image_library.h"
#include "support/console_lines.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace pictorix {
namespace {

struct Rgb {
  int red, green, blue;
};

// Sets an environment variable for the programs started while it lives, or removes it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class ConsoleOverlayTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

  void SetUp() override {
    InitialiseImageLibraries();
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    std::filesystem::create_directories(dir.File("out"));
    const Bitmap photo = Adopt(FreeImage_Allocate(kWidth, kHeight, 24));
    RGBQUAD grey{128, 128, 128, 0};
    FreeImage_FillBackground(photo.get(), &grey);
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, photo.get(), dir.File("photo.tif").c_str(), 0));
  }

  // Runs the program on photo.tif into out/ with `options`; the lines printed after the banner.
  std::vector<std::string> Run(std::vector<std::string> options, int expectedExit = 0) {
    options.insert(options.begin(), {"-i", "photo.tif", "-o", "out"});
    const testing::ProgramResult result = testing::RunProgram(PICTORIX_BINARY, options, dir.Path());
    EXPECT_EQ(result.exitCode, expectedExit) << result.out;
    return testing::WithoutBanner(result.lines);
  }

  Bitmap Output() { return Adopt(FreeImage_Load(FIF_JPEG, dir.File("out/photo.jpg").c_str(), 0)); }

  static Rgb PixelAt(const Bitmap& image, int x, int y) {
    RGBQUAD p{};
    FreeImage_GetPixelColor(image.get(), x, HeightOf(image) - 1 - y, &p);
    return {p.rgbRed, p.rgbGreen, p.rgbBlue};
  }

  // JPEG blurs edges a little: a colour counts when each channel is within 40.
  static bool Looks(const Rgb& p, const Rgb& c) {
    return std::abs(p.red - c.red) <= 40 && std::abs(p.green - c.green) <= 40 &&
           std::abs(p.blue - c.blue) <= 40;
  }

  static void ExpectFrame(const Bitmap& image) {
    EXPECT_TRUE(Looks(PixelAt(image, 80, 3), {255, 0, 0})) << "top";
    EXPECT_TRUE(Looks(PixelAt(image, 3, 60), {0, 255, 0})) << "left";
    EXPECT_TRUE(Looks(PixelAt(image, 156, 60), {0, 0, 255})) << "right";
    EXPECT_TRUE(Looks(PixelAt(image, 80, 116), {255, 255, 0})) << "bottom";
    EXPECT_TRUE(Looks(PixelAt(image, 40, 40), {128, 128, 128})) << "inside";
  }

  const std::vector<std::string> frameOptions = {"--fr-solid-left=8",
                                                 "--fr-solid-right=8",
                                                 "--fr-solid-top=8",
                                                 "--fr-solid-bottom=8",
                                                 "--fr-solid-top-color=FF0000",
                                                 "--fr-solid-left-color=00FF00",
                                                 "--fr-solid-right-color=0000FF",
                                                 "--fr-solid-bottom-color=FFFF00"};
  testing::TempDir dir;
};

TEST_F(ConsoleOverlayTest, FrameAndTextLandWhereAsked) {
  // No display and no platform chosen: the run picks the offscreen one for its fonts.
  const ScopedEnvironment noDisplay("DISPLAY", std::nullopt);
  const ScopedEnvironment noPlatform("QT_QPA_PLATFORM", std::nullopt);
  std::vector<std::string> options = frameOptions;
  options.insert(options.end(),
                 {"--wm-text=AB%EOL%CD", "--wm-font-color=000000", "--wm-back-color=FFFFFF",
                  "--wm-back-opacity=255", "--wm-text-padding=4", "--wm-font-size=12"});
  EXPECT_EQ(Run(options).back(), "Files converted: 1 of 1");
  const Bitmap image = Output();
  ASSERT_TRUE(image);
  ExpectFrame(image);

  // The box sits at the bottom right, 10 pixels from both edges, with dark text inside.
  int left = kWidth, top = kHeight, right = -1, bottom = -1, ink = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb p = PixelAt(image, x, y);
      if (p.red > 215 && p.green > 215 && p.blue > 215) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(right, 0) << "no text box";
  EXPECT_NEAR(right, kWidth - 11, 1);
  EXPECT_NEAR(bottom, kHeight - 11, 1);
  EXPECT_GT(right - left, 15);
  EXPECT_GT(bottom - top, 25) << "two lines";
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) ink += Looks(PixelAt(image, x, y), {0, 0, 0});
  }
  EXPECT_GT(ink, 20);
}

TEST_F(ConsoleOverlayTest, WithoutTextTheGuiLayerIsNeverStarted) {
  // A platform that does not exist would end any start of Qt's GUI layer at once.
  const ScopedEnvironment bogus("QT_QPA_PLATFORM", "no-such-platform");
  EXPECT_EQ(Run(frameOptions).back(), "Files converted: 1 of 1");
  const Bitmap image = Output();
  ASSERT_TRUE(image);
  ExpectFrame(image);
}

TEST_F(ConsoleOverlayTest, AMissingFontIsSubstitutedAndSaidSo) {
  // Families of the default font list, one no machine has, and size 0 (the default size).
  const struct {
    std::vector<std::string> options;
    std::string drawnIn;
  } cases[] = {
      {{"--wm-font=Arial"}, "Liberation Sans"},
      {{"--wm-font=Verdana"}, "DejaVu Sans"},
      {{"--wm-font=Tahoma"}, "DejaVu Sans"},
      {{"--wm-font=No Such Font Anywhere"}, "DejaVu Sans"},
      {{"--wm-font-size=0"}, "Liberation Sans"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = {"-d", "--wm-text=Hello"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const std::vector<std::string> lines = Run(options);
    const auto used = std::find(lines.begin(), lines.end(), "Watermark font used: " + c.drawnIn);
    EXPECT_NE(used, lines.end()) << c.options[0];
    // Printed right after the other watermark lines, once the font is made.
    EXPECT_TRUE(used != lines.begin() && used[-1].starts_with("Watermark size/mode: "));
    EXPECT_EQ(lines.back(), "Files converted: 1 of 1") << c.options[0];
  }
}

}  // namespace
}  // namespace pictorix
