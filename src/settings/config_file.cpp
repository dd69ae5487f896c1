#include "settings/config_file.h"

#include <cstdlib>

#include "settings/format_catalogue.h"
#include "settings/ini_file.h"
#include "settings/settings_table.h"

namespace pictorix {
namespace {

constexpr int32_t kConfigLayout = 19;

// What a key missing from an existing file reads as. This differs from SetDefaults in the
// window position (no centring) and in "CFG", which reads as 0 so that every migration runs.
std::string LoaderDefault(const SettingDef& def) {
  switch (def.defaultRule) {
    case DefaultRule::Fixed:
      return def.key == "CFG" ? "0" : std::string(def.defaultValue);
    case DefaultRule::Now:
      return std::to_string(CurrentLocalDate());
    case DefaultRule::CenteredX:
    case DefaultRule::CenteredY:
      return std::string(def.defaultValue);
    case DefaultRule::FirstOfferedInput:
      return OfferedInputFormats().front();
    case DefaultRule::FirstOfferedOutput:
      return OfferedOutputFormats().front();
    case DefaultRule::WatermarkNotice:
      return DefaultWatermarkText();
  }
  return {};
}

void Migrate(Settings& settings, const IniDocument* file) {
  if (settings.cfg < 11 && settings.filenameMask.find("%ext%") == std::string::npos) {
    settings.filenameMask += ".%ext%";
  }
  if (settings.cfg < 14 && settings.rawLoadAs != 0) settings.rawLoadAs += 2;
  if (settings.cfg < 19 && file != nullptr) {
    // Older layouts spelled these keys "Model".
    if (int32_t v = file->ReadInt("Input", "PSD Color Model", 0); v != 0) settings.psdColorMode = v;
    if (int32_t v = file->ReadInt("Output", "TIFF Color Model", 0); v != 0) {
      settings.tiffColorMode = v;
    }
  }
}

// A window larger than the screen shows nothing more, and a hand-edited size of a billion
// pixels would cost gigabytes of window memory at every start before anything is shown. A side
// cut to the screen's extent fits only from the screen's edge, so it starts there.
void FitWindowToDesktop(Settings& settings, DesktopExtent desktop) {
  if (desktop.width > 0 && settings.width > desktop.width) {
    settings.width = desktop.width;
    settings.x = 0;
  }
  if (desktop.height > 0 && settings.height > desktop.height) {
    settings.height = desktop.height;
    settings.y = 0;
  }
}

}  // namespace

std::string DataFolder() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  if (!base.ends_with('/')) base += '/';
  return base + "Veltrano/rastelin/";
}

std::string DefaultConfigPath() { return DataFolder() + "config.ini"; }

void LoadSettings(Settings& settings, DesktopExtent desktop) {
  const std::optional<IniDocument> file = IniDocument::Load(settings.configPath);
  if (!file) {
    SetDefaults(settings, /*forCommandLine=*/false, desktop);
  } else {
    // Every key is read whatever the offered formats are; only saving is limited to them.
    for (const SettingDef& def : SettingsTable()) {
      SetSettingFromText(settings, def, file->ReadText(def.group, def.key, LoaderDefault(def)));
    }
  }
  Migrate(settings, file ? &*file : nullptr);
  FitWindowToDesktop(settings, desktop);
}

std::string SettingsFileText(const Settings& settings) {
  IniWriter out;
  out.ByteOrderMarkLine();
  const auto table = SettingsTable();
  for (size_t i = 0; i < table.size();) {
    const std::string_view group = table[i].group;
    size_t end = i;
    while (end < table.size() && table[end].group == group) ++end;
    const auto rows = table.subspan(i, end - i);

    out.Group(group);
    const bool skipGroupKeys = group == "Window" && settings.saveWindowPosition != 1;
    for (const SettingDef& def : rows) {
      if (skipGroupKeys || !def.formatTag.empty()) continue;
      out.Key(def.key,
              def.key == "CFG" ? std::to_string(kConfigLayout) : SettingToText(settings, def));
    }
    // Per-format keys follow, only for the formats the product offers, in list order.
    const std::vector<std::string>* offered = group == "Input"    ? &OfferedInputFormats()
                                              : group == "Output" ? &OfferedOutputFormats()
                                                                  : nullptr;
    if (offered != nullptr) {
      for (const std::string& format : *offered) {
        for (const SettingDef& def : rows) {
          if (def.formatTag == format) out.Key(def.key, SettingToText(settings, def));
        }
      }
    }
    out.Comment("");
    i = end;
  }
  return out.Text();
}

bool SaveSettings(const Settings& settings) {
  return WriteFileAtomically(settings.configPath, SettingsFileText(settings));
}

}  // namespace pictorix
