/*
 * Fills a Settings record with defaults by walking the settings table and turning each row's
 * default rule into text, and provides the helpers for the values some rules compute.
 */
#include "settings/settings.h"

#include <cstdio>
#include <ctime>

#include "platform/maker_info.h"
#include "settings/format_catalogue.h"
#include "settings/settings_table.h"

namespace pictorix {

int32_t CurrentLocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The stored value counts local wall-clock seconds, so the zone offset is folded in.
  return static_cast<int32_t>(static_cast<int64_t>(now) + local.tm_gmtoff);
}

// The offset that centres `size` within `extent`, or `fallback` when the extent is unknown (0) or
// not larger: size 510 on a 1920-wide desktop gives 705, and on a 500-wide one gives the fallback.
int CenteredOffset(int size, int fallback, int extent) {
  return extent > size ? (extent - size) / 2 : fallback;
}

// Six upper-case hex digits: (255, 128, 0) gives "FF8000"; the 8-byte buffer holds them and the
// terminator.
std::string FormatColor(uint8_t red, uint8_t green, uint8_t blue) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", red, green, blue);
  return buffer;
}

std::string DefaultWatermarkText() { return std::string(kMakerNotice); }

void SetDefaults(Settings& settings, bool forCommandLine, DesktopExtent desktop) {
  for (const SettingDef& def : SettingsTable()) {
    std::string value(def.defaultValue);
    switch (def.defaultRule) {
      case DefaultRule::Fixed:
        // A fixed default may differ on the command line; an empty commandLineDefault keeps the
        // ordinary one.
        if (forCommandLine && !def.commandLineDefault.empty()) value = def.commandLineDefault;
        break;
      case DefaultRule::Now:
        value = std::to_string(CurrentLocalDate());
        break;
      case DefaultRule::CenteredX:
        value = std::to_string(CenteredOffset(510, 100, desktop.width));
        break;
      case DefaultRule::CenteredY:
        value = std::to_string(CenteredOffset(330, 100, desktop.height));
        break;
      case DefaultRule::FirstOfferedInput:
        value = OfferedInputFormats().front();
        break;
      case DefaultRule::FirstOfferedOutput:
        value = OfferedOutputFormats().front();
        break;
      case DefaultRule::WatermarkNotice:
        value = DefaultWatermarkText();
        break;
    }
    // Every default goes through the same text parsing as a stored value.
    SetSettingFromText(settings, def, value);
  }
}

}  // namespace pictorix
