// What a run would write, found without decoding a pixel: the page count from the TIFF
// directories, the pages "TIFF Frame Loading" selects, the names the mask and the kept subfolder
// give them, and how each name meets the files already on disk and the run's other outputs.
// The skip of up-to-date inputs and the dry run both go by it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// The pages of a TIFF file, from its directories alone (no page is decoded); 0 when it cannot be
// read as a TIFF.
int CountTiffPages(const std::string& path);

// The names a file of `pageCount` pages writes when its name is `name`: one per page, numbered
// "[n]", when every page of a file of several is converted, else `name` alone; none for a file
// without pages.
std::vector<std::string> PageOutputNames(const Settings& settings, const std::string& name,
                                         size_t extensionLength, int pageCount);

// The output names of the input `state` names now (inputPath, relativeSubfolder), one per page
// a run writes for it, in page order; `pageCount` gets the pages along the main chain, 0 (and
// no names) when the file cannot be read as a TIFF. Tokens known only after converting stay as
// written. A random page is not drawn: its name carries no page number.
std::vector<std::string> PlannedOutputNames(const Settings& settings, const RunState& state,
                                            int& pageCount);

// With "Existing Outputs" at skip: whether every output of the input in hand exists and is at
// least as new as the input, as make decides; `outputs` then holds them. Never true when the
// mask names files by what only converting tells.
bool OutputsUpToDate(const Settings& settings, const RunState& state,
                     std::vector<std::string>& outputs);

enum class PlannedStatus { Convert, Skip, Fail };

struct PlannedOutput {
  std::string path;
  // How the name meets what is there: empty for a new file, else "replaces an existing file",
  // "renamed: <name> exists", or "collides with the output of <input>".
  std::string note;
  // Taken earlier in the run for another input: the run would write nothing under it.
  bool collides = false;
};

struct PlannedFile {
  PlannedStatus status = PlannedStatus::Convert;
  std::string reason;  // why it would fail
  int pageCount = 0;
  std::vector<PlannedOutput> outputs;
};

// Plans a run's files in walking order, remembering the names planned so far as the run
// remembers the names it wrote.
class RunPlanner {
 public:
  // `state` holds the run's fields (output folder, extension, counter) and is advanced as a
  // run would advance it; both must outlive the planner.
  RunPlanner(const Settings& settings, RunState& state) : settings_(settings), state_(state) {}

  PlannedFile Plan(const std::string& inputPath, const std::string& relativeSubfolder);

 private:
  bool Taken(const std::string& path) const;

  const Settings& settings_;
  RunState& state_;
  std::map<std::string, std::string> planned_;  // name, and the input it was planned for
};

}  // namespace pictorix
