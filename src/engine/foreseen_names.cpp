#include "engine/foreseen_names.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/convert_file.h"
#include "engine/output_naming.h"

namespace pictorix {

ForeseenNames::ForeseenNames(const Settings& settings, const RunState& state,
                             const std::vector<ListedInput>& inputs,
                             const std::vector<int>& shareOf, int myShare,
                             const PageCounter& countPages) {
  if (!NamesFollowFromList(settings)) return;
  const size_t extensionLength = state.outputExtension.size();
  // Only then does a multi-page input give numbered names.
  const bool numberedPages = settings.tiffFrameLoading == 0;
  RunState naming = state;
  const auto nameOf = [&](size_t place) {
    naming.inputPath = inputs[place].path;
    naming.relativeSubfolder = inputs[place].subfolder;
    naming.counter = state.counter + static_cast<int32_t>(place);
    return BuildOutputPath(settings, naming);
  };

  // Two inputs can meet only on a name, or where one's name is a page name of the other's. A
  // list of millions is first sorted by hashes of those names, so that only the few inputs that
  // share one are looked at again.
  std::vector<std::pair<size_t, size_t>> keys;  // (hash, place)
  keys.reserve(inputs.size() * (numberedPages ? 2 : 1));
  const std::hash<std::string> hash;
  for (size_t place = 0; place < inputs.size(); ++place) {
    const std::string name = nameOf(place);
    keys.emplace_back(hash(name), place);
    if (!numberedPages) continue;
    if (const auto unnumbered = RemovePageSuffix(name, extensionLength)) {
      keys.emplace_back(hash(*unnumbered), place);
    }
  }
  std::sort(keys.begin(), keys.end());
  std::vector<bool> involved(inputs.size(), false);
  for (size_t first = 0; first < keys.size();) {
    size_t end = first + 1;
    while (end < keys.size() && keys[end].first == keys[first].first) ++end;
    if (keys[end - 1].second != keys[first].second) {
      for (size_t k = first; k < end; ++k) involved[keys[k].second] = true;
    }
    first = end;
  }
  keys.clear();
  keys.shrink_to_fit();

  // The run's own inputs need no claim: what they wrote, the run itself remembers. An input of
  // another share that cannot be read writes nothing (one run fails it before any page); only
  // its directories are read here, the pages are decoded by the share that converts it.
  for (size_t place = 0; place < inputs.size(); ++place) {
    if (!involved[place] || shareOf[place] == myShare) continue;
    for (std::string& name : PageOutputNames(settings, nameOf(place), extensionLength,
                                             countPages(inputs[place].path))) {
      claims_.try_emplace(std::move(name), Claim{place, inputs[place].path});
    }
  }
}

const std::string* ForeseenNames::EarlierClaim(const std::string& target, size_t place) const {
  const auto found = claims_.find(target);
  return found != claims_.end() && found->second.place < place ? &found->second.path : nullptr;
}

}  // namespace pictorix
