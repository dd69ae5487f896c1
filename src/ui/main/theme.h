// Themes: ZIP archives in the program's "gfx" folders whose theme.cfg maps picture keys to PNG
// entries. Every failure is silent: what cannot be loaded keeps the picture it had.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "ui/main/icon_sets.h"
#include "ui/main/theme_archive.h"

namespace pictorix {

// Removes spaces from both ends, then tabs from both ends, then every carriage return and line
// feed.
std::string TrimThemeValue(std::string_view text);

// The value of `key` in `[section]` of a theme.cfg text, or empty. Section and key are matched
// without regard to letter case; a key counts only at the start of a line that ends in CR LF.
std::string ThemeValue(std::string_view text, std::string_view section, std::string_view key);

// Where themes are looked for, first match wins: gfx/ beside the program, then the share folder
// of an installed program (<prefix>/share/pictorix/gfx/ for <prefix>/bin/pictorix).
std::vector<std::string> ThemeFolders(const std::string& programFolder);

// The archive of a theme in the first folder that has it; empty when none has.
std::string ThemeArchivePath(const std::vector<std::string>& folders, const std::string& name);

struct ThemeList {
  std::map<std::string, std::string> displayNames;  // archive name without ".zip" -> "Name"
  std::string current;                              // the last one listed
};

ThemeList ListThemes(const std::vector<std::string>& folders);

// The "Name" of the theme's "[Theme]" section, looked for in the first 255 bytes of its
// theme.cfg; the folder name when the archive is missing or empty, empty when it has no "Name".
std::string ThemeDisplayName(const std::vector<std::string>& folders, const std::string& name);

struct ThemeSets {
  bool buttons = false;
  bool menu = false;
  bool toolbar = false;
};

// Loads the requested sets from the theme named by "UI Theme". A missing archive is replaced by
// the theme list's current one, which "UI Theme" then names.
void LoadTheme(Settings& settings, const ThemeList& themes, const std::vector<std::string>& folders,
               ThemeSets sets, IconSets& icons);

// The pictures of an archive read into the requested sets; toolbar icons at `toolbarPixels`.
void LoadThemePictures(const ThemeEntries& entries, ThemeSets sets, int toolbarPixels,
                       IconSets& icons);

// The pictures carried inside the program: every key of every set, the banner and the logo.
void LoadBuiltInPictures(int toolbarPixels, IconSets& icons);

}  // namespace pictorix
