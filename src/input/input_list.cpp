#include "input/input_list.h"

#include <sys/stat.h>

#include <algorithm>

#include "settings/path_text.h"
#include "settings/text_case.h"

namespace pictorix {

namespace {

// Only a file that exists and is empty is refused by size; a missing path or a folder goes on
// to the extension test.
bool IsEmptyFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  return !S_ISDIR(info.st_mode) && info.st_size == 0;
}

}  // namespace

std::string PathExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view after = path.substr(dot + 1);
  if (after.find_first_of("/ ") != std::string_view::npos) return {};
  return ToLowerAscii(after);
}

std::string RelativeSubfolder(std::string_view path, std::string_view baseFolder) {
  if (path.empty() || baseFolder.empty()) return {};
  // Removing the base text wherever it appeared also cut it out of deeper folders that happen
  // to repeat it, and joined what was left into a name of no folder at all.
  const std::string folder = FolderPart(path);
  if (!folder.starts_with(baseFolder)) return {};
  return folder.substr(baseFolder.size());
}

bool AddInputFile(const InputContext& context, const std::string& path) {
  if (IsEmptyFile(path)) return false;

  const std::string extension = PathExtension(path);
  const auto& accepted = context.inputs.acceptedExtensions;
  if (std::find(accepted.begin(), accepted.end(), extension) == accepted.end()) return false;

  const InputEntry* existing = context.inputs.Find(path);
  if (existing != nullptr && existing->added) return false;

  context.inputs.Store(path, {true, RelativeSubfolder(path, context.state.importBaseFolder)});

  if (InputListObserver* observer = context.observer) {
    observer->RowAdded(path);
    // The first file of a list proposes where its output goes.
    if (observer->OutputFolderText().empty()) {
      std::string folder = context.state.importBaseFolder;
      if (folder.empty()) folder = FolderPart(path);
      PushRecentOutputFolder(context.settings, folder);
      context.state.outputFolder = folder;
      FillOutputFolderBox(context.settings, context.state, observer);
    }
  }
  return true;
}

bool PushRecentOutputFolder(Settings& settings, std::string_view folder) {
  if (folder.empty()) return false;
  const int limit = settings.outFoldersNumber;
  const std::string upperFolder = ToUpperAscii(folder);
  std::string list(folder);
  int count = 1;
  for (int i = 0; i < limit; ++i) {
    const std::string entry = RecentOutputFolder(settings, i);
    if (!entry.empty() && count < limit && ToUpperAscii(entry) != upperFolder) {
      list += '\t';
      list += entry;
      ++count;
    }
  }
  settings.recentOutFolders = std::move(list);
  return true;
}

std::string RecentOutputFolder(const Settings& settings, int index) {
  if (index < 0) return {};
  std::string_view rest = settings.recentOutFolders;
  for (int i = 0;; ++i) {
    const size_t tab = rest.find('\t');
    if (i == index) return std::string(TrimSpaces(rest.substr(0, tab)));
    if (tab == std::string_view::npos) return {};
    rest.remove_prefix(tab + 1);
  }
}

std::optional<OutputFolderChoices> OutputFolderBoxChoices(const Settings& settings,
                                                          std::string_view currentOutputFolder) {
  if (settings.recentOutFolders.empty()) return std::nullopt;
  OutputFolderChoices choices;
  for (int i = 0; i < settings.outFoldersNumber; ++i) {
    std::string folder = RecentOutputFolder(settings, i);
    if (folder.empty()) continue;
    if (folder == currentOutputFolder) choices.selected = static_cast<int>(choices.items.size());
    choices.items.push_back(std::move(folder));
  }
  return choices;
}

void FillOutputFolderBox(const Settings& settings, const RunState& state,
                         InputListObserver* observer) {
  if (observer == nullptr) return;
  if (auto choices = OutputFolderBoxChoices(settings, state.outputFolder)) {
    observer->ShowOutputFolders(*choices);
  }
}

std::optional<size_t> DeleteSelectedEntries(InputSet& inputs, std::vector<std::string>& rows,
                                            std::vector<bool>& selected) {
  if (rows.empty()) return std::nullopt;
  selected.resize(rows.size(), false);
  size_t lastRemoved = 0;
  for (;;) {
    const auto first = std::find(selected.begin(), selected.end(), true);
    if (first == selected.end()) break;
    const auto index = static_cast<size_t>(first - selected.begin());
    inputs.Erase(rows[index]);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    selected.erase(first);
    lastRemoved = index;
  }
  if (rows.empty()) return std::nullopt;
  // The row that moved into the gap, or the new last row when the removed ones were at the end.
  const size_t select = lastRemoved == rows.size() ? lastRemoved - 1 : lastRemoved;
  std::fill(selected.begin(), selected.end(), false);
  selected[select] = true;
  return select;
}

void ResetWorkState(RunState& state, InputSet& inputs) {
  // Start from a fresh record so that every text, present or added later, comes back empty;
  // only the last output size and the random source survive.
  RunState fresh;
  fresh.outputWidth = state.outputWidth;
  fresh.outputHeight = state.outputHeight;
  fresh.outputBpp = state.outputBpp;
  fresh.random = state.random;
  fresh.formatId = 0;
  fresh.automaticDepth = false;
  state = std::move(fresh);
  state.randomNumber = state.Draw(1, 99999);
  state.counter = 1;

  inputs.Clear();
  inputs.acceptedExtensions = BuildAcceptedExtensions();
}

}  // namespace pictorix
