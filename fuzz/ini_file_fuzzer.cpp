// The INI reader with the files it reads: config.ini into the settings record (with the
// migrations of older layouts) and a language file over the built-in texts. Profiles, which the
// same reader reads, are fuzzed with the options.
//
// Input: the file's bytes. Besides what the sanitizers catch, saving what was loaded must settle:
// loading a saved file and saving it again gives the same bytes, or every start of the window
// would change the user's settings a little more.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "i18n/language_table.h"
#include "settings/config_file.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "settings/settings_table.h"

namespace {

using namespace pictorix;

std::string SaveLoaded(fuzz::MemoryFile& file, std::string_view bytes) {
  Settings settings;
  settings.configPath = file.Write(bytes);
  LoadSettings(settings);
  return SettingsFileText(settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file;
  const std::string_view bytes = fuzz::AsText(data, size);

  const IniDocument document = IniDocument::Parse(bytes);
  for (const auto& [key, value] : document.Entries("CLI")) {
    document.ReadFloat("CLI", key, 0.0f);
    document.ReadText("CLI", key, {});
  }

  const std::string once = SaveLoaded(file, bytes);
  const std::string twice = SaveLoaded(file, once);
  if (SaveLoaded(file, twice) != twice) {
    fuzz::Fail("a saved config.ini changes when it is loaded and saved again", twice);
  }

  LanguageTable language;
  language.LoadLanguage(file.Write(bytes));
  language.LookupText("Msg", "Error");
  return 0;
}
