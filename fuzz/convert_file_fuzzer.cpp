// A whole file's conversion as a helper process does it: every selected page decoded, through
// the stages, encoded into a temporary JPEG file, with the memory limit a helper applies.
//
// Input: two bytes that choose the settings, then the TIFF file.
//   byte 0: a row of kSettingRows (modulo their number): which stages run, and how
//   byte 1: bits 0-2 "TIFF Frame Loading" (0 all, 1 first, 2 middle, 3 last, 4 random, 5-7 a
//           value of no meaning, read as all), bit 3 pages stay as stored (no Orientation),
//           bit 4 every page is held whole (by default those that can stream do)
//
// Besides what the sanitizers catch, a file must end with every temporary file accounted for
// and, when it failed, with a reason.
#include <FreeImage.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/conversion_helper.h"
#include "cli/options.h"
#include "engine/encode/output_file.h"
#include "engine/encode/output_format.h"
#include "engine/image_library.h"
#include "fuzz_support.h"
#include "platform/draw_font.h"
#include "settings/settings.h"

// FreeImage's own TIFF reader reads freed memory on pages with an ICC profile and EXIF data;
// the engine replaces what it read, so that read of FreeImage's is excused (as in the tests).
extern "C" const char* __asan_default_options() {
  return "suppressions=" PICTORIX_ASAN_SUPPRESSIONS;
}

// fontconfig allocates a block for its configuration once per process and never frees it
// (the same 288 bytes whether one font is looked up or a thousand); that one is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace pictorix::fuzz {
namespace {

// What a helper may take for one page here: pages that declare more are refused before they
// are decoded, as the run refuses them, well below the fuzzer's own memory ceiling.
constexpr int64_t kMemoryLimitBytes = int64_t{256} << 20;

// "@mark" stands for the watermark picture the target writes into its private folder.
const std::vector<std::vector<std::string>> kSettingRows = {
    {},
    {"--width=37", "--width-unit=percent", "--height=41", "--height-unit=percent",
     "--resize-algorithm=lanczos"},
    {"--width=64", "--height=48", "--keep-aspect-ratio", "--resize-type=largeimages",
     "--resize-algorithm=bicubic"},
    {"--width=150", "--width-unit=percent", "--height=150", "--height-unit=percent",
     "--resize-algorithm=box"},
    {"--width=13", "--height=3", "--resize-algorithm=bspline"},
    {"--rotation=90"},
    {"--rotation=270", "--flip-vertical"},
    {"--rotation=33", "--rotation-type=advanced", "--rotation-back-color=FF8000"},
    {"--flip-horizontal", "--brightness=20", "--contrast=-15", "--gamma=1.8", "--invert"},
    {"--greyscale", "--threshold=100"},
    {"--dither=fs"},
    {"--greyscale", "--dither=bayer8"},
    {"--dither=cluster16", "--gamma=0.4"},
    {"--fr-solid-left=3", "--fr-solid-right=7", "--fr-solid-top=2", "--fr-solid-bottom=5",
     "--fr-solid-left-color=FF0000", "--fr-solid-top-color=00FF00", "--fr-solid-opacity=128"},
    {"--wm-text=Pictorix %width%x%height% %bpp% %filename%", "--wm-font=Arial", "--wm-font-size=9",
     "--wm-text-rotation=30", "--wm-text-position=middlecenter", "--wm-text-opacity=200",
     "--wm-back-opacity=100", "--wm-text-antialiasing"},
    {"--fr-solid-left=4", "--fr-solid-bottom=9", "--wm-text=Pictorix", "--wm-font-size=0",
     "--wm-font-style=bolditalic", "--wm-font-effect=underline", "--wm-text-boundary=frame",
     "--wm-text-position=bottomright", "--wm-text-alignment=right", "--wm-text-padding=3"},
    {"--wm-image=@mark", "--wm-image-opacity=160", "--wm-image-position=bottomright",
     "--wm-image-rotation=45", "--wm-image-greyscale", "--wm-image-x-offset=-5"},
    {"--rotation=12", "--rotation-type=advanced", "--width=50", "--width-unit=percent",
     "--height=50", "--height-unit=percent", "--greyscale", "--dither=bayer4", "--fr-solid-top=6",
     "--wm-text=%n% %rnd%", "--wm-text-size=fixed"},
    {"--jpg-quality=40", "--jpg-chroma=high", "--jpg-save-as=progressive"},
    {"--jpg-save-as=optimized", "--jpg-bpp=8"},
    {"--jpg-chroma=low", "--jpg-bpp=24", "--jpg-save-as=simple"},
};

struct Variant {
  Settings settings;
  std::optional<DrawingResources> drawing;  // what the frame and watermark stages draw with
};

// Kept until the process is gone: fonts must not outlive Qt's own data, which goes first at exit.
std::vector<Variant>& Variants() {
  static auto* variants = new std::vector<Variant>;
  return *variants;
}

std::string WriteWatermarkPicture() {
  const std::string path = PrivateFolder() + "mark.png";
  FIBITMAP* picture = FreeImage_Allocate(21, 13, 32);
  for (unsigned y = 0; y < 13; ++y) {
    BYTE* row = FreeImage_GetScanLine(picture, static_cast<int>(y));
    for (unsigned x = 0; x < 21; ++x) {
      row[4 * x + FI_RGBA_RED] = static_cast<BYTE>(12 * x);
      row[4 * x + FI_RGBA_GREEN] = static_cast<BYTE>(19 * y);
      row[4 * x + FI_RGBA_BLUE] = 200;
      row[4 * x + FI_RGBA_ALPHA] = static_cast<BYTE>((x + y) % 3 == 0 ? 0 : 180);
    }
  }
  if (!FreeImage_Save(FIF_PNG, picture, path.c_str(), 0)) Fail("cannot write the watermark");
  FreeImage_Unload(picture);
  return path;
}

void BuildVariants() {
  const std::string mark = WriteWatermarkPicture();
  for (std::vector<std::string> options : kSettingRows) {
    for (std::string& option : options) {
      if (option.ends_with("=@mark")) option.replace(option.size() - 5, 5, mark);
    }
    Variant variant;
    SetDefaults(variant.settings, /*forCommandLine=*/true);
    CommandLineOptions parsed;
    ReadOptions(options, variant.settings, parsed);
    if (!parsed.error.empty()) Fail("a settings row does not parse", parsed.error);
    // Fonts are made once, on the main thread, as a console run makes them before converting.
    variant.drawing = MakeDrawingResources(variant.settings);
    if (!variant.drawing) Fail("no watermark font");
    Variants().push_back(std::move(variant));
  }
}

}  // namespace
}  // namespace pictorix::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace pictorix;
  InitialiseImageLibraries();
  fuzz::BuildVariants();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictorix;
  if (size < 2) return 0;
  static fuzz::MemoryFile input;
  static const std::string outputFolder = [] {
    const std::string folder = fuzz::PrivateFolder() + "out/";
    std::filesystem::create_directory(folder);
    return folder;
  }();

  const fuzz::Variant& variant = fuzz::Variants()[data[0] % fuzz::Variants().size()];
  Settings settings = variant.settings;
  settings.tiffFrameLoading = data[1] & 7;
  settings.tiffOrientation = (data[1] & 8) != 0 ? 0 : 1;

  RunState state;
  state.random.seed(size);  // the same input picks the same random page every time
  state.outputFolder = outputFolder;
  PrepareOutputFormat(settings, state, "jpg");
  state.memoryLimitBytes = fuzz::kMemoryLimitBytes;
  if ((data[1] & 16) != 0) state.streamingMinPixels = 0;

  HelperJob job;
  job.inputPath = input.Write(fuzz::AsText(data + 2, size - 2));
  job.carried = CaptureCarriedState(state, settings.tiffFrameLoading == 4);
  const HelperResult result = ConvertJob(job, settings, state, variant.drawing->Context());

  for (const HelperPage& page : result.pages) {
    if (!page.temporaryPath.empty()) DiscardTemporary(page.temporaryPath);
  }
  if (!fuzz::FolderIsEmpty(outputFolder)) {
    fuzz::Fail("a temporary file stayed behind in the output folder");
  }
  if (!result.converted && result.reason.empty()) fuzz::Fail("a file failed without a reason");
  return 0;
}
