/*
 * Tests for OutputDepthStage, which converts a page to the depth held in RunState and records that
 * depth in both outputDepth and outputBpp. When the run is automatic, the depth is chosen from the
 * source depth and the output extension. A page already at the target depth comes back untouched,
 * while an unknown depth or a null input gives null.
 */
#include "engine/stages/output_depth.h"

#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace pictorix {
namespace {

// A depth of 0 marks the run as automatic, so the stage chooses the depth itself.
RunState DepthRun(const char* extension, int32_t depth, int32_t sourceDepth) {
  RunState state;
  state.outputExtension = extension;
  state.outputDepth = depth;
  state.automaticDepth = depth == 0;
  state.sourceDepth = sourceDepth;
  return state;
}

TEST(OutputDepthStage, AutomaticDepthFollowsTheSourceDepth) {
  struct Case {
    const char* extension;
    int sourceDepth, chosen;
  };
  // The image is always 24-bit, so the chosen depth follows sourceDepth and the extension. For
  // jpg, 8 bits and below give 8 and 16 and above give 24; png 64 gives 48; tiff 2 gives 4; gif
  // always gives 8; pbm always gives 1.
  const Case cases[] = {
      {"jpg", 1, 8},    {"jpg", 4, 8},   {"jpg", 8, 8},   {"jpg", 16, 24}, {"jpg", 24, 24},
      {"jpg", 32, 24},  {"jpg", 48, 24}, {"png", 16, 24}, {"png", 64, 48}, {"tiff", 2, 4},
      {"tiff", 96, 96}, {"gif", 24, 8},  {"pbm", 24, 1},
  };
  for (const Case& c : cases) {
    RunState state = DepthRun(c.extension, 0, c.sourceDepth);
    Bitmap output = OutputDepthStage(testing::MakeRgb(8, 8, 10, 200, 30), state);
    EXPECT_EQ(state.outputDepth, c.chosen) << c.extension << " " << c.sourceDepth;
    EXPECT_EQ(state.outputBpp, c.chosen);
    ASSERT_TRUE(output);
    EXPECT_EQ(BppOf(output), c.chosen) << c.extension << " " << c.sourceDepth;
    // Choosing a depth leaves the automatic flag set.
    EXPECT_TRUE(state.automaticDepth);
  }
}

TEST(OutputDepthStage, ConvertsToEveryTableDepth) {
  struct Case {
    const char* extension;
    int depth;
    FREE_IMAGE_TYPE type;
    FREE_IMAGE_COLOR_TYPE colorType;
  };
  // At 8 bits the JPEG family gets greyscale and other formats get a palette; 48 bits becomes
  // FIT_RGB16 and 96 becomes FIT_RGBF.
  const Case cases[] = {
      {"bmp", 1, FIT_BITMAP, FIC_MINISBLACK}, {"bmp", 4, FIT_BITMAP, FIC_PALETTE},
      {"jpg", 8, FIT_BITMAP, FIC_MINISBLACK},  // greyscale for the JPEG family
      {"png", 8, FIT_BITMAP, FIC_PALETTE},     // a colour palette for the others
      {"tga", 16, FIT_BITMAP, FIC_RGB},       {"bmp", 16, FIT_BITMAP, FIC_RGB},
      {"bmp", 24, FIT_BITMAP, FIC_RGB},       {"png", 32, FIT_BITMAP, FIC_RGB} /* opaque alpha */,
      {"png", 48, FIT_RGB16, FIC_RGB},        {"tiff", 96, FIT_RGBF, FIC_RGB},
  };
  for (const Case& c : cases) {
    RunState state = DepthRun(c.extension, c.depth, 24);
    Bitmap output = OutputDepthStage(testing::MakeRgb(8, 8, 10, 200, 30), state);
    ASSERT_TRUE(output) << c.extension << " " << c.depth;
    EXPECT_EQ(BppOf(output), c.depth) << c.extension;
    EXPECT_EQ(FreeImage_GetImageType(output.get()), c.type) << c.extension << " " << c.depth;
    EXPECT_EQ(FreeImage_GetColorType(output.get()), c.colorType) << c.extension << " " << c.depth;
  }

  // Icons and Targa files take 16 bits as 5-5-5, the rest as 5-6-5.
  RunState tga = DepthRun("tga", 16, 24);
  RunState bmp = DepthRun("bmp", 16, 24);
  EXPECT_EQ(FreeImage_GetGreenMask(OutputDepthStage(testing::MakeRgb(2, 2, 0, 0, 0), tga).get()),
            FI16_555_GREEN_MASK);
  EXPECT_EQ(FreeImage_GetGreenMask(OutputDepthStage(testing::MakeRgb(2, 2, 0, 0, 0), bmp).get()),
            FI16_565_GREEN_MASK);
}

// 12 bits is not a depth the stage converts to, so it yields null. Matching depths keep the same
// pointer.
TEST(OutputDepthStage, SameDepthIsUntouchedAndUnknownDepthFails) {
  RunState state = DepthRun("jpg", 24, 24);
  Bitmap input = testing::MakeRgb(4, 4, 1, 2, 3);
  FIBITMAP* original = input.get();
  EXPECT_EQ(OutputDepthStage(std::move(input), state).get(), original);

  RunState twelve = DepthRun("jpg", 12, 24);
  EXPECT_FALSE(OutputDepthStage(testing::MakeRgb(4, 4, 1, 2, 3), twelve));
  EXPECT_FALSE(OutputDepthStage(nullptr, state));
}

}  // namespace
}  // namespace pictorix
