// What the window front end works on: the process-wide records that start-up creates and
// shutdown saves, handed to the windows instead of living in globals.
#pragma once

#include <string>
#include <vector>

#include "engine/run_state.h"
#include "i18n/language_table.h"
#include "input/input_set.h"
#include "settings/settings.h"
#include "ui/main/icon_sets.h"
#include "ui/main/theme.h"

namespace pictorix {

struct WindowContext {
  Settings& settings;
  RunState& state;
  InputSet& inputs;
  const LanguageTable& language;
  IconSets& icons;
  ThemeList& themes;
  std::vector<std::string> themeFolders;
  std::string programFolder;  // with trailing "/"
  bool screenshotMode = false;
};

}  // namespace pictorix
