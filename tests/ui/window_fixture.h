// A main window over its own records, as start-up builds it, for widget tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "engine/run_state.h"
#include "i18n/language_table.h"
#include "input/input_set.h"
#include "settings/settings.h"
#include "support/temp_dir.h"
#include "ui/main/icon_keys.h"
#include "ui/main/main_window.h"
#include "ui/main/theme.h"
#include "ui/main/work_progress_window.h"

// Lets failure messages show Qt texts, sizes and rectangles.
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
  return out << text.toStdString();
}
inline std::ostream& operator<<(std::ostream& out, const QSize& size) {
  return out << size.width() << "x" << size.height();
}
inline std::ostream& operator<<(std::ostream& out, const QRect& rect) {
  return out << "(" << rect.x() << ", " << rect.y() << ") " << rect.width() << "x" << rect.height();
}

namespace pictorix::testing {

// Builds everything a MainWindow needs in one temporary folder: default settings at 510x330, the
// default language, the built-in pictures and then the installed theme on top of them.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    SetDefaults(settings, /*forCommandLine=*/false);
    settings.configPath = dir.File("config.ini");
    settings.width = 510;
    settings.height = 330;
    language.LoadLanguage("");
    LoadBuiltInPictures(IconPixels(settings.uiSize), icons);
    themes = ListThemes(folders);
    LoadTheme(settings, themes, folders, {true, true, true}, icons);
    // With no linger, the progress window closes as soon as the work ends, so tests do not wait on
    // it.
    WorkProgressWindow::lingerMs = 0;
  }

  // Each call replaces the previous window, which is destroyed first.
  MainWindow& Open() {
    window = std::make_unique<MainWindow>(context);
    window->StartMainWindow();
    return *window;
  }

  TempDir dir;
  Settings settings;
  RunState state;
  InputSet inputs;
  LanguageTable language;
  IconSets icons;
  ThemeList themes;
  std::vector<std::string> folders{PICTORIX_GFX_DIR};
  // Members are built in the order they are declared, so everything the context is built from
  // exists before it; the window is declared last, so it is destroyed before them.
  WindowContext context{settings, state, inputs, language, icons, themes, folders, dir.Path()};
  std::unique_ptr<MainWindow> window;
};

}  // namespace pictorix::testing
