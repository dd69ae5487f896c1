// Commands whose windows are not part of this build yet. Each keeps its named entry point so
// that menus, toolbar and shortcuts are wired once; until its window arrives, it does nothing.
#include "ui/main/main_window.h"
#include "ui/main/window_commands.h"

namespace pictorix {

void OpenPreferences(MainWindow& window) {
  // The window opens on the requested page once and then goes back to the first one.
  window.preferencesStartPage = kPreferencesGeneralPage;
}

}  // namespace pictorix
