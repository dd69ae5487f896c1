// The output names of a sharded batch that more than one input may give, foreseen from the whole
// input list. A share converts only its own files, yet must not write a name that one run would
// have given to an earlier input of another share, nor replace what another share wrote there.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/output_plan.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

// An input of the whole list as the run walks it.
struct ListedInput {
  std::string path;
  std::string subfolder;  // relative to the import base folder, as InputEntry holds it
};

// The pages of a TIFF file; 0 when it cannot be read.
using PageCounter = std::function<int(const std::string& path)>;

class ForeseenNames {
 public:
  // `state` as the run begins: output folder and extension, and the counter of the first file;
  // the file at place p of `inputs` is named with the counter plus p. `shareOf` gives each
  // input's share, `myShare` the run's own. Only names that the mask gives from the list alone
  // can be foreseen (NamesFollowFromList); otherwise nothing is. Where a multi-page input's
  // numbered page names could meet another input's name, `countPages` tells its pages.
  ForeseenNames(const Settings& settings, const RunState& state,
                const std::vector<ListedInput>& inputs, const std::vector<int>& shareOf,
                int myShare, const PageCounter& countPages = CountTiffPages);

  // The input of another share, before `place` in the list, that writes `target` (as its name,
  // or one of its page names): one run would have written it first. Null when there is none.
  const std::string* EarlierClaim(const std::string& target, size_t place) const;

 private:
  struct Claim {
    size_t place;
    std::string path;
  };

  // The names inputs of other shares write that another input's name could meet, each with
  // the earliest such input.
  std::unordered_map<std::string, Claim> claims_;
};

}  // namespace pictorix
