#include "engine/output_plan.h"

#include <sys/stat.h>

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

bool OutputsUpToDate(const Settings& settings, const RunState& state,
                     std::vector<std::string>& outputs) {
  if (settings.existingOutputs != kExistingSkip || MaskNamesAfterConverting(settings)) {
    return false;
  }
  struct stat input {};
  if (stat(state.inputPath.c_str(), &input) != 0) return false;
  int pageCount = 0;
  std::vector<std::string> names = PlannedOutputNames(settings, state, pageCount);
  if (names.empty()) return false;
  for (const std::string& name : names) {
    struct stat output {};
    if (stat(name.c_str(), &output) != 0 || !S_ISREG(output.st_mode) ||
        !NotOlder(output.st_mtim, input.st_mtim)) {
      return false;
    }
  }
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
  std::vector<std::string> upToDate;
  if (OutputsUpToDate(settings_, state_, upToDate)) {
    file.status = PlannedStatus::Skip;
    PlannedOutputNames(settings_, state_, file.pageCount);
    // Not noted as the run's own: a run writes nothing for a skipped file, so a later input of
    // the same name replaces its output rather than collide with it.
    for (std::string& path : upToDate) file.outputs.push_back({std::move(path), "up to date"});
    return file;
  }
  const std::vector<std::string> names = PlannedOutputNames(settings_, state_, file.pageCount);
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
