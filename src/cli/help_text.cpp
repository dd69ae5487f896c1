#include "cli/help_text.h"

#include <random>

#include "i18n/text_format.h"
#include "platform/maker_info.h"
#include "settings/format_catalogue.h"

namespace pictorix {
namespace {

// An offered input group picked at random for each example line; with one group it is always
// that one, but the examples stay right should the product offer more.
std::string RandomInputGroup() {
  // One generator per thread, seeded once from std::random_device the first time that thread calls
  // here, so callers on different threads never share generator state.
  static thread_local std::mt19937 random{std::random_device{}()};
  const auto& groups = OfferedInputFormats();
  // Both bounds are inclusive, so with three offered groups the drawn index is 0, 1 or 2.
  std::uniform_int_distribution<size_t> pick(0, groups.size() - 1);
  return groups[pick(random)];
}

}  // namespace

std::vector<std::string> HelpLines(const std::string& programName) {
  // The -c example shows the first offered output format, while each RandomInputGroup call below
  // draws anew, so the three input examples may show different extensions.
  const std::string& out = OfferedOutputFormats().front();
  return {
      " ",
      FormatText("Usage: %s1% -i <filename> [options]", programName),
      " ",
      FormatText("  %s1% -i example.%s2%", programName, RandomInputGroup()),
      FormatText("  %s1% -i /tmp/example.%s2%", programName, RandomInputGroup()),
      FormatText("  %s1% -i /tmp/example.%s2% -o /tmp/converted", programName, RandomInputGroup()),
      FormatText("  %s1% -i /tmp/filelist.txt", programName),
      FormatText("  %s1% -i /tmp/ -o /tmp/converted --jpg-quality=95", programName),
      FormatText("  %s1% -i /tmp/ -o /tmp/converted -c %s2% --jpg-quality=95", programName, out),
      " ",
      "Options:",
      " ",
      "  -h, -?, --help            Display this help and exit",
      "  -i FILE, --input=FILE     Set input file/list/folder",
      "  -o PATH, --output=PATH    Set output folder",
      "  -c STR, --conversion=STR  Set output extension, STR = (jpg | bmp | ...)",
      " ",
      "Advanced options:",
      " ",
      "  --width=NUM               Set output image width",
      "  --height=NUM              Set output image height",
      "  --filename-mask=STR       Define output filename format",
      "  --flip-horizontal         Flip output image horizontally",
      "  --flip-vertical           Flip output image vertically",
      "  --brightness=NUM          Set output image brightness, NUM = -100..100",
      "  --contrast=NUM            Set output image contrast, NUM = -100..100",
      "  --gamma=NUM               Set output image gamma, NUM = 0.01..9.99",
      "  --invert                  Invert output image",
      "  --greyscale               Greyscale output image",
      "  --no-tiff-orientation     Keep pages as stored, ignoring the orientation tag",
      "  --existing=WORD           Existing outputs, WORD = (overwrite | skip | rename)",
      "  --profile=FILE            Set configuration file with required settings",
      "    ...                     Refer documentation for all available options",
      " ",
      "Other options:",
      " ",
      "  -q, --quiet               Don't print status messages to stdout",
      "  -d, --debug               Print debug information to stdout",
      "  -p, --pause               Pause at exit",
      "  --report=FILE             Write a JSON Lines report, FILE = - for stdout",
      "  --dry-run                 Print what would be written, write nothing",
      "  --no-progress             No progress line on the terminal",
      "  --shard=K/N|auto          Convert share K of N of the input (Slurm, Kubernetes)",
      "  -v, --version             Display version information and exit",
  };
}

std::vector<std::string> BannerLines() {
  std::string notice(kMakerNotice);
  // The console may not show "©"; the notice spells it out.
  const std::string copyright = "\xC2\xA9";
  // Searches from the start again after each replacement and so replaces every occurrence; the
  // loop ends because the inserted "(c)" never contains the searched bytes.
  for (size_t at; (at = notice.find(copyright)) != std::string::npos;) {
    notice.replace(at, copyright.size(), "(c)");
  }
  // The trailing " " entry prints as a blank separating line, the same way the help list spaces
  // its sections.
  return {TitleWithVersion(ProductTitle, ProgramVersion), notice, std::string(kMakerHomePage), " "};
}

}  // namespace pictorix
