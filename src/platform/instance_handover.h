// A second start of the window hands what it was given (a file manager's "Open with") to the
// window that already runs, over a local socket beside the single-instance lock. The message is
// the paths, each ended by a zero byte, after a fixed opening; the connection's end ends it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictorix {

// $XDG_RUNTIME_DIR (or the data folder when it is unset) + the title with version + ".socket".
std::string HandoverSocketPath(const std::string& dataFolder, const std::string& titleWithVersion);

std::string HandoverMessage(const std::vector<std::string>& paths);

// The paths of a whole message; nothing when the bytes are not one (another opening, a path
// that is not absolute, a last path without its end).
std::optional<std::vector<std::string>> ParseHandoverMessage(std::string_view bytes);

// The longest message a window takes; a longer one is dropped.
inline constexpr size_t kMaxHandoverBytes = 16 * 1024 * 1024;

// Sends `paths` (absolute; none just asks the window to come to the front) to the window that
// listens at `socketPath`, and waits a moment for it to have read them. False when no window
// listens there.
bool HandOverToRunningWindow(const std::string& socketPath, const std::vector<std::string>& paths);

}  // namespace pictorix
