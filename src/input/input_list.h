// The gate every input file passes (AddInputFile) and the list-side bookkeeping around it: the
// recent output folders, the window's output folder box contents, row deletion and the reset
// for a new list. The window takes part only through InputListObserver; in console mode there
// is no observer and no window state is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run_state.h"
#include "input/input_set.h"
#include "settings/path_text.h"
#include "settings/settings.h"

namespace pictorix {

// The recent output folders as the output folder box shows them.
struct OutputFolderChoices {
  std::vector<std::string> items;
  int selected = 0;
};

// Implemented by the main window. Called on whichever thread adds files (an import worker
// included), so an implementation hands the changes to its own thread.
class InputListObserver {
 public:
  virtual ~InputListObserver() = default;
  // A file was accepted: it becomes the last row of the file list.
  virtual void RowAdded(const std::string& path) = 0;
  // The text the output folder box holds now.
  virtual std::string OutputFolderText() = 0;
  // Refill the output folder box.
  virtual void ShowOutputFolders(const OutputFolderChoices& choices) = 0;
};

// What adding files reads and writes. A null observer means console mode.
struct InputContext {
  InputSet& inputs;
  RunState& state;
  Settings& settings;
  InputListObserver* observer = nullptr;
};

// True when `path` was added now: it is not an empty file, its extension is accepted and it is
// not in the list yet. A path that does not exist is accepted; the conversion reports it.
bool AddInputFile(const InputContext& context, const std::string& path);

// The lower-case extension: the text after the last "." unless a "/" or a space follows it.
std::string PathExtension(std::string_view path);

// The folder of `path` below `baseFolder`: "/in/" and "/in/a/b/x.tif" give "a/b/". Empty when
// either is empty or the path does not lie below the base. The base counts only where it
// stands at the start: "/in/a/in/x.tif" gives "a/in/".
std::string RelativeSubfolder(std::string_view path, std::string_view baseFolder);

// Puts `folder` at the top of "Recent Out Folders", dropping a case-insensitive duplicate and
// keeping at most "Out Folders Number" entries. False for an empty folder.
bool PushRecentOutputFolder(Settings& settings, std::string_view folder);

// Entry `index` (from 0) of "Recent Out Folders", trimmed of spaces; empty when absent.
std::string RecentOutputFolder(const Settings& settings, int index);

// The output folder box's items and selection; nothing when there are no recent folders, in
// which case the box keeps what it shows.
std::optional<OutputFolderChoices> OutputFolderBoxChoices(const Settings& settings,
                                                          std::string_view currentOutputFolder);

// FillOutputFolderBox: hands the choices to the observer, if there is one and anything to show.
void FillOutputFolderBox(const Settings& settings, const RunState& state,
                         InputListObserver* observer);

// The list side of deleting the selected rows. `rows` holds the file list's paths in display
// order and `selected` one flag per row; both are updated. Returns the row to select afterwards.
std::optional<size_t> DeleteSelectedEntries(InputSet& inputs, std::vector<std::string>& rows,
                                            std::vector<bool>& selected);

// The working state for a new list: RunState's texts emptied, its format and depth fields 0, a
// fresh "%rnd%" number and the counter at 1 (the output size is kept); the list emptied and the
// accepted extensions rebuilt. Program-wide flags (console mode, the program folder) belong to
// the caller.
void ResetWorkState(RunState& state, InputSet& inputs);

}  // namespace pictorix
