// How fast ConvertFile turns TIFF pages into JPEG files with the default settings, and how much
// memory it takes. Builds its own TIFF files first (a few sizes: 1-bit, 8-bit and 16-bit grey,
// RGB, and a multi-page file) in a temporary folder, converts each repeatedly, and reports pages
// per second, megapixels per second and the peak resident memory while converting that file.
// Two files of 500 and 2000 tiny pages show whether the cost per page stays the same.
//
//   cmake --build build --target engine_benchmark && build/bench/engine_benchmark
#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/memory_tuning.h"
#include "engine/bitmap.h"
#include "engine/convert_file.h"
#include "engine/encode/output_format.h"
#include "engine/image_library.h"

namespace pictorix {
namespace {

// Pixels with structure and noise, so that neither the TIFF codecs nor JPEG get an easy ride.
Bitmap MakePage(int width, int height, int kind, uint32_t seed) {
  const bool grey16 = kind == 16;
  Bitmap image = grey16 ? Adopt(FreeImage_AllocateT(FIT_UINT16, width, height, 16))
                        : Adopt(FreeImage_Allocate(width, height, kind == 1 ? 8 : kind));
  if (kind == 8 || kind == 1) {
    RGBQUAD* palette = FreeImage_GetPalette(image.get());
    for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  const int samples = kind == 24 ? 3 : 1;
  for (int y = 0; y < height; ++y) {
    BYTE* line = FreeImage_GetScanLine(image.get(), y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int wave = ((x / 7) ^ (y / 5)) & 0xFF;
      const int noise = static_cast<int>(seed >> 27);
      for (int s = 0; s < samples; ++s) {
        const int value = (wave + noise + 40 * s) & 0xFF;
        if (grey16) {
          reinterpret_cast<uint16_t*>(line)[x] = static_cast<uint16_t>(value * 257);
        } else {
          line[x * samples + s] = static_cast<BYTE>(value);
        }
      }
    }
  }
  if (kind == 1) image = Adopt(FreeImage_Threshold(image.get(), 128));
  return image;
}

struct Fixture {
  std::string name;
  std::string path;
  int pages = 0;
  double megapixels = 0;  // all pages together
};

class Corpus {
 public:
  Corpus() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pictorix-bench-XXXXXX");
    folder_ = mkdtemp(pattern.data());
    folder_ += '/';
    std::filesystem::create_directory(folder_ + "out");
    struct Plan {
      const char* name;
      int kind, width, height, pages;
    };
    const Plan plans[] = {
        {"bilevel_A4_300dpi", 1, 2480, 3508, 1},
        {"grey8_1600x1200", 8, 1600, 1200, 1},
        {"grey16_1600x1200", 16, 1600, 1200, 1},
        {"rgb_640x480", 24, 640, 480, 1},
        {"rgb_3000x2000", 24, 3000, 2000, 1},
        {"bilevel_A4_200dpi_x10", 1, 1654, 2339, 10},
        // Many tiny pages: pages/s must stay the same from 500 to 2000 pages (time grows in
        // proportion to the pages, not to their square).
        {"tiny_x500", 8, 8, 8, 500},
        {"tiny_x2000", 8, 8, 8, 2000},
    };
    for (const Plan& plan : plans) {
      Fixture fixture{plan.name, folder_ + plan.name + ".tif", plan.pages,
                      double(plan.width) * plan.height * plan.pages / 1e6};
      FIMULTIBITMAP* file = FreeImage_OpenMultiBitmap(FIF_TIFF, fixture.path.c_str(), TRUE, FALSE);
      for (int page = 0; page < plan.pages; ++page) {
        Bitmap image = MakePage(plan.width, plan.height, plan.kind, 7u + page);
        FreeImage_AppendPage(file, image.get());
      }
      FreeImage_CloseMultiBitmap(file, 0);
      fixtures_.push_back(fixture);
    }
  }
  ~Corpus() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::vector<Fixture>& Fixtures() const { return fixtures_; }
  std::string OutputFolder() const { return folder_ + "out/"; }

 private:
  std::string folder_;
  std::vector<Fixture> fixtures_;
};

// Starts a new peak-memory measurement: the heap hands back what earlier runs left, and Linux
// resets the process's high-water mark on request.
void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's resident-memory high-water mark since the last reset, in megabytes.
double PeakResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void ConvertFixture(benchmark::State& state, const Corpus* corpus, const Fixture* fixture) {
  Settings settings;
  SetDefaults(settings, true);
  RunState run;
  PrepareOutputFormat(settings, run, "jpg");
  run.outputFolder = corpus->OutputFolder();
  run.inputPath = fixture->path;
  const ConversionContext context;
  ResetPeakMemory();
  for (auto _ : state) {
    if (!ConvertFile(settings, run, context)) state.SkipWithError("conversion failed");
  }
  state.counters["pages/s"] =
      benchmark::Counter(fixture->pages * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MP/s"] = benchmark::Counter(fixture->megapixels * double(state.iterations()),
                                              benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakResidentMegabytes();
}

}  // namespace
}  // namespace pictorix

int main(int argc, char** argv) {
  // As in the program: freed bitmaps stay in the heap for the next page.
  pictorix::KeepBitmapMemoryForReuse();
  pictorix::InitialiseImageLibraries();
  benchmark::Initialize(&argc, argv);
  const pictorix::Corpus corpus;
  for (const pictorix::Fixture& fixture : corpus.Fixtures()) {
    benchmark::RegisterBenchmark(("ConvertFile/" + fixture.name).c_str(), pictorix::ConvertFixture,
                                 &corpus, &fixture)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
