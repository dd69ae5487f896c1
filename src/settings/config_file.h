// config.ini: where window mode keeps its settings between runs.
#pragma once

#include <string>

#include "settings/settings.h"

namespace pictorix {

// ${XDG_CONFIG_HOME:-$HOME/.config}/Veltrano/rastelin/ (with trailing "/").
std::string DataFolder();
// DataFolder() + "config.ini".
std::string DefaultConfigPath();

// Fills `settings` from settings.configPath, with the loader's defaults for missing keys and
// the migrations of older layouts. A file that cannot be opened gives the window defaults.
// The window's size is clamped to `desktop` where it is known (not zero); a side that was cut
// starts at the screen's edge.
void LoadSettings(Settings& settings, DesktopExtent desktop = {});

// Writes the whole record to settings.configPath through a temporary file and a rename. False
// when it could not be written; the old file is then left as it was.
bool SaveSettings(const Settings& settings);

// The exact bytes SaveSettings writes.
std::string SettingsFileText(const Settings& settings);

}  // namespace pictorix
