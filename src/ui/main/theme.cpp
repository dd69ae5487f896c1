/*
 * Loads icon pictures from theme zip archives. Each archive holds a theme.cfg with bracketed
 * sections and CRLF-ended "key=value" lines. ThemeValue reads one value. LoadSet turns each key's
 * value into an entry name, decodes that entry and stores it in an icon set. ThemeFolders,
 * ThemeArchivePath and ListThemes find archives in the program's gfx folder and its installed
 * share folder. LoadTheme falls back to the listed current theme, and LoadBuiltInPictures reads
 * the same kind of archive from a Qt resource.
 */
#include "ui/main/theme.h"

#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <filesystem>

#include "settings/path_text.h"
#include "settings/text_case.h"
#include "ui/main/icon_keys.h"

namespace pictorix {

namespace {

// A plain linear scan comparing ASCII letters without case. An empty needle or a start past the
// end gives npos.
size_t FindIgnoringCase(std::string_view text, std::string_view what, size_t from) {
  if (what.empty() || from > text.size()) return std::string_view::npos;
  for (size_t i = from; i + what.size() <= text.size(); ++i) {
    if (EqualsIgnoringAsciiCase(text.substr(i, what.size()), what)) return i;
  }
  return std::string_view::npos;
}

// theme.cfg is read up to its first zero byte, as a text file would be.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

// -1 for a missing path or anything that is not a regular file. Callers use >= 0 for "exists" and
// > 0 for "not empty".
int64_t FileSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

void LoadSet(const ThemeEntries& entries, std::string_view cfg, std::string_view section,
             int pixels, IconSets::Set& set, const auto& keys) {
  for (const char* key : keys) {
    const std::string value = ThemeValue(cfg, section, key);
    std::string entry = value;
    // A value naming no ".png" gets the size and extension: "open" at 16 pixels looks up
    // "open_16.png".
    if (FindIgnoringCase(value, ".png", 0) == std::string::npos) {
      entry += "_" + std::to_string(pixels) + ".png";
    }
    const auto found = entries.find(entry);
    // Keys whose entry is missing or fails to decode keep whatever picture the set already held.
    if (found == entries.end()) continue;
    QImage image;
    if (image.loadFromData(reinterpret_cast<const uchar*>(found->second.data()),
                           static_cast<int>(found->second.size()))) {
      set[key] = std::move(image);
    }
  }
}

}  // namespace

std::string TrimThemeValue(std::string_view text) {
  auto trim = [&](char c) {
    const size_t first = text.find_first_not_of(c);
    if (first == std::string_view::npos) {
      text = {};
      return;
    }
    text = text.substr(first, text.find_last_not_of(c) - first + 1);
  };
  // Spaces are trimmed first, then tabs. An all-blank value becomes empty; CR and LF are removed
  // anywhere in the value.
  trim(' ');
  trim('\t');
  std::string result(text);
  std::erase(result, '\r');
  std::erase(result, '\n');
  return result;
}

std::string ThemeValue(std::string_view text, std::string_view section, std::string_view key) {
  // The section ends at the next '[' after its header, or at the end of the text.
  const size_t sectionStart = FindIgnoringCase(text, "[" + std::string(section) + "]", 0);
  if (sectionStart == std::string_view::npos) return {};
  size_t sectionEnd = text.find('[', sectionStart + 1);
  if (sectionEnd == std::string_view::npos) sectionEnd = text.size();

  // The key is matched without case at the start of a line (after a CRLF), as a prefix of that
  // line. A line lacking a final CRLF gives no value.
  const size_t match = FindIgnoringCase(text, "\r\n" + std::string(key), sectionStart);
  if (match == std::string_view::npos || match <= sectionStart || match >= sectionEnd) return {};
  const size_t lineStart = match + 2;
  const size_t lineEnd = text.find("\r\n", lineStart);
  if (lineEnd == std::string_view::npos) return {};

  // The second "="-separated field of the line.
  const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  // Only the text between the first and second '=' counts: "Name = Blue =x" gives "Blue".
  std::string_view value = line.substr(eq + 1);
  value = value.substr(0, value.find('='));
  return TrimThemeValue(value);
}

std::vector<std::string> ThemeFolders(const std::string& programFolder) {
  std::vector<std::string> folders{programFolder + "gfx/"};
  std::error_code ec;
  // weakly_canonical resolves "..", so a share folder equal to the gfx folder is not listed twice.
  // The gfx folder comes first and so wins in ThemeArchivePath.
  const std::filesystem::path share =
      std::filesystem::weakly_canonical(programFolder + "../share/pictorix/gfx", ec);
  if (!ec && share.string() + "/" != folders.front()) folders.push_back(share.string() + "/");
  return folders;
}

std::string ThemeArchivePath(const std::vector<std::string>& folders, const std::string& name) {
  if (name.empty()) return {};
  for (const std::string& folder : folders) {
    const std::string path = folder + name + ".zip";
    // The first folder holding a regular "<name>.zip" wins, even when that file is empty.
    if (FileSize(path) >= 0) return path;
  }
  return {};
}

ThemeList ListThemes(const std::vector<std::string>& folders) {
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // Missing or unreadable folders are skipped through the error code. The ".zip" check is
    // case-sensitive.
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
      std::error_code typeError;
      if (!item.is_regular_file(typeError)) continue;
      const std::filesystem::path& path = item.path();
      if (path.extension() != ".zip") continue;
      names.push_back(path.stem().string());
    }
  }
  // Directory order is arbitrary; a sorted list makes the fallback theme predictable.
  std::sort(names.begin(), names.end());
  ThemeList list;
  for (const std::string& name : names) {
    // A name found in several folders is listed once, under the display name of the archive
    // ThemeArchivePath picks.
    if (list.displayNames.count(name) == 0) {
      list.displayNames[name] = ThemeDisplayName(folders, name);
    }
    // current ends as the last name in sorted order; it stays empty when no archive was found.
    list.current = name;
  }
  return list;
}

std::string ThemeDisplayName(const std::vector<std::string>& folders, const std::string& name) {
  const std::string path = ThemeArchivePath(folders, name);
  if (path.empty() || FileSize(path) <= 0) return name;
  const ThemeEntries entries = ReadThemeArchive(path);
  if (entries.empty()) return name;
  std::string_view cfg;
  if (const auto found = entries.find("theme.cfg"); found != entries.end()) cfg = found->second;
  // Only theme.cfg's first 255 bytes are read. Without a Name key under [Theme] the result is
  // empty; without theme.cfg in the archive the result is also empty.
  return ThemeValue(UpToZero(cfg.substr(0, 255)), "Theme", "Name");
}

void LoadThemePictures(const ThemeEntries& entries, ThemeSets sets, int toolbarPixels,
                       IconSets& icons) {
  const auto cfgEntry = entries.find("theme.cfg");
  // Without theme.cfg every lookup is empty, so only entries literally named "_<pixels>.png" could
  // match.
  const std::string_view cfg =
      cfgEntry == entries.end() ? std::string_view() : UpToZero(cfgEntry->second);
  if (sets.buttons) {
    // Buttons use the menu pixel size. Menu and toolbar both read the Icons section, each at its
    // own size.
    LoadSet(entries, cfg, "Buttons", kMenuIconPixels, icons.buttons, kButtonPictureKeys);
  }
  if (sets.menu) LoadSet(entries, cfg, "Icons", kMenuIconPixels, icons.menu, kIconPictureKeys);
  if (sets.toolbar) {
    LoadSet(entries, cfg, "Icons", toolbarPixels, icons.toolbar, kIconPictureKeys);
  }
}

void LoadTheme(Settings& settings, const ThemeList& themes, const std::vector<std::string>& folders,
               ThemeSets sets, IconSets& icons) {
  std::string path = ThemeArchivePath(folders, settings.uiTheme);
  // A theme whose archive is not found is replaced in the settings themselves by the listed
  // fallback.
  if (path.empty() && !themes.current.empty()) {
    settings.uiTheme = themes.current;
    path = ThemeArchivePath(folders, settings.uiTheme);
  }
  // A missing, empty or unreadable archive leaves the icons as they were.
  if (path.empty() || FileSize(path) <= 0) return;
  const ThemeEntries entries = ReadThemeArchive(path);
  if (entries.empty()) return;
  LoadThemePictures(entries, sets, IconPixels(settings.uiSize), icons);
}

void LoadBuiltInPictures(int toolbarPixels, IconSets& icons) {
  QFile resource(":/pictorix/builtin.zip");
  // Without the resource nothing is loaded and the icon sets keep their contents.
  if (!resource.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = resource.readAll();
  const ThemeEntries entries =
      ReadThemeArchiveFromMemory(std::string_view(bytes.constData(), bytes.size()));
  LoadThemePictures(entries, {true, true, true}, toolbarPixels, icons);
  // The banner and logo are taken by their entry names, not through theme.cfg; a missing entry
  // leaves its image as it was.
  auto decode = [&](const char* name, QImage& image) {
    const auto found = entries.find(name);
    if (found == entries.end()) return;
    image.loadFromData(reinterpret_cast<const uchar*>(found->second.data()),
                       static_cast<int>(found->second.size()));
  };
  decode("banner.png", icons.banner);
  decode("logo.png", icons.logo);
}

}  // namespace pictorix
