// The floor Pictorix is measured against: FreeImage alone decoding every page, bringing it to a
// depth JPEG takes and saving it at quality 95 without chroma subsampling; no stages, no
// naming rules, no helpers to talk to. Files are shared out among JOBS processes, each taking
// every JOBS-th file, as Pictorix's helpers do.
//
//   bench_bare_loop [--jobs=N] [--allocator=default] OUTPUT_FOLDER FILE...
//
// --allocator=default leaves glibc's allocator as it is; otherwise it keeps freed bitmaps for
// reuse exactly as Pictorix does, which lets the two be compared on the same work.
#include <FreeImage.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/memory_tuning.h"
#include "engine/image_library.h"

namespace {

// The page brought to the depth Pictorix's depth rule gives it for JPEG, by the shortest road
// FreeImage offers, so that both write the same bytes: grey 16-bit pages are stretched to 8 bits
// and then, being deeper than 8 bits when loaded, written as 24-bit colour.
FIBITMAP* ForJpeg(FIBITMAP* page) {
  if (FreeImage_GetImageType(page) != FIT_BITMAP) {
    FIBITMAP* standard = FreeImage_ConvertToStandardType(page, TRUE);
    if (standard == nullptr) return FreeImage_ConvertTo24Bits(page);
    FIBITMAP* colour = FreeImage_ConvertTo24Bits(standard);
    FreeImage_Unload(standard);
    return colour;
  }
  const unsigned bpp = FreeImage_GetBPP(page);
  if (bpp == 24) return FreeImage_Clone(page);
  if (bpp == 8 && FreeImage_GetColorType(page) == FIC_MINISBLACK) return FreeImage_Clone(page);
  if (bpp == 1 || bpp == 4 || bpp == 8) {
    if (FreeImage_GetColorType(page) != FIC_PALETTE) return FreeImage_ConvertToGreyscale(page);
  }
  return FreeImage_ConvertTo24Bits(page);
}

int ConvertShare(const std::vector<std::string>& files, size_t first, size_t step,
                 const std::string& output) {
  int failed = 0;
  for (size_t i = first; i < files.size(); i += step) {
    const std::string stem = std::filesystem::path(files[i]).stem().string();
    FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmap(FIF_TIFF, files[i].c_str(), FALSE, TRUE, TRUE);
    if (pages == nullptr) {
      ++failed;
      continue;
    }
    const int count = FreeImage_GetPageCount(pages);
    for (int page = 0; page < count; ++page) {
      FIBITMAP* locked = FreeImage_LockPage(pages, page);
      FIBITMAP* image = locked != nullptr ? ForJpeg(locked) : nullptr;
      if (locked != nullptr) FreeImage_UnlockPage(pages, locked, FALSE);
      const std::string name =
          output + stem + (count > 1 ? "[" + std::to_string(page + 1) + "]" : "") + ".jpg";
      if (image == nullptr ||
          !FreeImage_Save(FIF_JPEG, image, name.c_str(), 95 | JPEG_SUBSAMPLING_444)) {
        ++failed;
      }
      if (image != nullptr) FreeImage_Unload(image);
    }
    FreeImage_CloseMultiBitmap(pages);
  }
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  int jobs = 1;
  bool tuned = true;
  int at = 1;
  for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
    if (std::strncmp(argv[at], "--jobs=", 7) == 0) jobs = std::max(1, std::atoi(argv[at] + 7));
    if (std::strcmp(argv[at], "--allocator=default") == 0) tuned = false;
  }
  if (argc - at < 1) {
    std::fprintf(stderr, "usage: %s [--jobs=N] [--allocator=default] OUTPUT FILE...\n", argv[0]);
    return 2;
  }
  if (tuned) pictorix::KeepBitmapMemoryForReuse();
  pictorix::InitialiseImageLibraries();
  const std::string output = std::string(argv[at]) + "/";
  const std::vector<std::string> files(argv + at + 1, argv + argc);

  std::vector<pid_t> workers;
  for (int k = 0; k < jobs; ++k) {
    const pid_t pid = fork();
    if (pid == 0)
      _exit(ConvertShare(files, static_cast<size_t>(k), static_cast<size_t>(jobs), output) > 0 ? 1
                                                                                               : 0);
    workers.push_back(pid);
  }
  int status = 0;
  int result = 0;
  for (const pid_t pid : workers) {
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = 1;
  }
  return result;
}
