#include "engine/output_plan.h"

#include <sys/stat.h>

#include <algorithm>

#include "engine/convert_file.h"
#include "engine/decode/tiff_page_reader.h"
#include "engine/encode/output_file.h"
#include "engine/output_naming.h"

namespace pictorix {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool NotOlder(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

}  // namespace

int CountTiffPages(const std::string& path) { return TiffPageReader(path).PageCount(); }

std::vector<std::string> PageOutputNames(const Settings& settings, const std::string& name,
                                         size_t extensionLength, int pageCount) {
  if (pageCount <= 0) return {};
  // Only "all pages" of a file of several numbers them; any other choice writes one page.
  if (settings.tiffFrameLoading != 0 || pageCount < 2) return {name};
  std::vector<std::string> names;
  for (int page = 1; page <= pageCount; ++page) {
    names.push_back(InsertPageSuffix(name, extensionLength, page));
  }
  return names;
}

std::vector<std::string> PlannedOutputNames(const Settings& settings, const RunState& state,
                                            int& pageCount) {
  pageCount = CountTiffPages(state.inputPath);
  return PageOutputNames(settings, BuildPlannedOutputPath(settings, state),
                         state.outputExtension.size(), pageCount);
}

namespace {

// Whether "Existing Outputs" may skip inputs at all: only at skip, and only when the mask names
// files before converting.
bool SkipsUpToDate(const Settings& settings) {
  return settings.existingOutputs == kExistingSkip && !MaskNamesAfterConverting(settings);
}

// Whether every one of `names` (none: no) is a file at least as new as the input, as make decides.
bool NamesUpToDate(const std::string& inputPath, const std::vector<std::string>& names) {
  struct stat input {};
  if (names.empty() || stat(inputPath.c_str(), &input) != 0) return false;
  return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    struct stat output {};
    return stat(name.c_str(), &output) == 0 && S_ISREG(output.st_mode) &&
           NotOlder(output.st_mtim, input.st_mtim);
  });
}

}  // namespace

bool OutputsUpToDate(const Settings& settings, const RunState& state,
                     std::vector<std::string>& outputs) {
  if (!SkipsUpToDate(settings)) return false;
  int pageCount = 0;
  std::vector<std::string> names = PlannedOutputNames(settings, state, pageCount);
  if (!NamesUpToDate(state.inputPath, names)) return false;
  outputs = std::move(names);
  return true;
}

bool RunPlanner::Taken(const std::string& path) const {
  return planned_.contains(path) || Exists(path);
}

PlannedFile RunPlanner::Plan(const std::string& inputPath, const std::string& relativeSubfolder) {
  state_.inputPath = inputPath;
  state_.relativeSubfolder = relativeSubfolder;
  PlannedFile file;
  const std::vector<std::string> names = PlannedOutputNames(settings_, state_, file.pageCount);
  if (SkipsUpToDate(settings_) && NamesUpToDate(inputPath, names)) {
    file.status = PlannedStatus::Skip;
    // Not noted as the run's own: a run writes nothing for a skipped file, so a later input of
    // the same name replaces its output rather than collide with it.
    for (const std::string& path : names) file.outputs.push_back({path, "up to date"});
    return file;
  }
  if (names.empty()) {
    file.status = PlannedStatus::Fail;
    file.reason = "not a readable TIFF file";
    return file;
  }
  const auto fail = [&](std::string reason) {
    if (file.status != PlannedStatus::Fail) file.reason = std::move(reason);
    file.status = PlannedStatus::Fail;
  };
  for (const std::string& name : names) {
    if (std::string problem = OutputPathProblem(settings_, state_, name); !problem.empty()) {
      fail(std::move(problem));
      continue;
    }
    PlannedOutput output{name, {}};
    const auto earlier = planned_.find(name);
    const bool ownEarlier = earlier != planned_.end() && earlier->second == inputPath;
    if (settings_.existingOutputs == kExistingRename) {
      for (int number = 2; Taken(output.path); ++number) {
        output.path = NumberedAlternative(name, number);
        output.note = "renamed: " + name + " exists";
      }
    } else if (earlier != planned_.end() && !ownEarlier) {
      output.note = "collides with the output of " + earlier->second;
      output.collides = true;
      fail("name already written by " + earlier->second);
      file.outputs.push_back(std::move(output));
      continue;
    } else if (Exists(name)) {
      output.note = "replaces an existing file";
    }
    planned_.emplace(output.path, inputPath);
    file.outputs.push_back(std::move(output));
  }
  // As the run counts a converted file; a failure does not move "%n%" on.
  if (file.status == PlannedStatus::Convert) state_.counter += 1;
  return file;
}

}  // namespace pictorix
