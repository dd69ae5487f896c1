// The program parameters and the profile files they name: every option, value kind and keyword
// table, and the [CLI] group of a profile.
//
// Input: the parameters, one a line, up to the first NUL byte; the bytes after it are the
// profile. Every "--profile" parameter names that profile, wherever it stands, so that the
// parameters never reach the files of this machine.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "fuzz_support.h"
#include "settings/printable_text.h"
#include "settings/settings.h"
#include "settings/settings_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictorix;
  static fuzz::MemoryFile profile;
  const std::string_view bytes = fuzz::AsText(data, size);
  const size_t split = bytes.find('\0');
  const std::string& profilePath =
      profile.Write(split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1));

  std::vector<std::string> parameters;
  std::string_view rest = bytes.substr(0, split);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string parameter(rest.substr(0, end));
    if (OptionName(parameter) == "--PROFILE") parameter = "--profile=" + profilePath;
    parameters.push_back(std::move(parameter));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }

  Settings settings;
  SetDefaults(settings, /*forCommandLine=*/true);
  CommandLineOptions options;
  ReadOptions(parameters, settings, options);
  if (!options.error.empty() && options.errorDetail.empty()) {
    fuzz::Fail("an option error without the option at fault", options.error);
  }
  // What "-d" prints of every setting.
  for (const SettingDef& def : SettingsTable()) PrintableText(SettingToText(settings, def));

  Settings fromProfile;
  SetDefaults(fromProfile, /*forCommandLine=*/true);
  LoadCliProfile(profilePath, fromProfile, &options);
  return 0;
}
