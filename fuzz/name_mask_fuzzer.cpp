// Output names: the file-name mask with its tokens, the kept subfolder, the page number, and the
// check that keeps every output inside the output folder; the same tokens in watermark texts.
//
// Input: three texts separated by NUL bytes: the mask (also the watermark text), the input
// file's path, its subfolder below the imported folder; then, after a third NUL, one byte whose
// bits choose the output folder, whether subfolders are kept and whether the page is numbered.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/convert_file.h"
#include "engine/output_naming.h"
#include "fuzz_support.h"
#include "settings/path_text.h"
#include "settings/settings.h"

namespace {

// The path's folders and name after "." and ".." are resolved as written (".." in the root is
// the root).
void Components(std::string_view path, std::vector<std::string_view>& parts) {
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(part);
    } else if (!parts.empty()) {
      parts.pop_back();
    }
  }
}

// Whether `path` names something below `folder`, told without the code under test.
bool Inside(std::string_view path, std::string_view folder) {
  std::vector<std::string_view> pathParts, folderParts;
  Components(path, pathParts);
  Components(folder, folderParts);
  if (pathParts.size() <= folderParts.size()) return false;
  for (size_t i = 0; i < folderParts.size(); ++i) {
    if (pathParts[i] != folderParts[i]) return false;
  }
  return true;
}

std::string_view NextField(std::string_view& rest) {
  const size_t end = rest.find('\0');
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictorix;
  std::string_view rest = fuzz::AsText(data, size);
  const std::string_view mask = NextField(rest);
  const std::string_view inputPath = NextField(rest);
  const std::string_view subfolder = NextField(rest);
  const uint8_t choice = rest.empty() ? 0 : static_cast<uint8_t>(rest.front());

  static const char* const kOutputFolders[] = {"/out/", "/home/user/converted/", "/a/./b/../c/",
                                               "/"};
  Settings settings;
  SetDefaults(settings, /*forCommandLine=*/true);
  settings.filenameMask = std::string(mask);
  settings.text = std::string(mask);
  settings.keepSubfolders = (choice & 4) != 0 ? 1 : 0;
  RunState state;
  state.outputFolder = kOutputFolders[choice & 3];
  state.outputExtension = "jpg";
  state.inputPath = std::string(inputPath);
  state.relativeSubfolder = std::string(subfolder);
  state.counter = 7;
  state.randomNumber = 123456;

  ExpandWatermarkText(settings, state);
  const PageFacts page{2, (choice & 8) != 0, 640, 480, 24};
  const std::string target = NameOutputPage(settings, state, page);
  if (OutputNameAllowed(settings, state, target)) {
    if (!Inside(target, state.outputFolder)) {
      fuzz::Fail("an output name leads outside the output folder", target);
    }
    RecordOutputName(state, target);
  } else if (state.failureReason.empty()) {
    fuzz::Fail("an output name is refused without a reason", target);
  }
  return 0;
}
