// The list file read by the list import: byte-order marks, the refusal of what is not text,
// line ends, trimming, and each line offered to the input list as the import offers it.
//
// Input: the list file's bytes. Lines that name folders are left out here: the import scans
// those with all their subfolders, which is a walk of this machine's disks, not of the input.
#include <sys/stat.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "engine/run_state.h"
#include "fuzz_support.h"
#include "input/input_list.h"
#include "input/input_set.h"
#include "input/list_file.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictorix;
  std::istringstream in(std::string(fuzz::AsText(data, size)), std::ios::binary);
  ListFileReader lines(in);
  // A list with a NUL byte is refused as a whole, as the import refuses it.
  if (lines.FindNul()) return 0;

  Settings settings;
  RunState state;
  InputSet inputs;
  ResetWorkState(state, inputs);
  const InputContext context{inputs, state, settings, nullptr};

  std::string line;
  size_t count = 0;
  while (lines.Next(line)) {
    if (++count > size + 1) fuzz::Fail("the list has more lines than bytes");
    if (line.find_first_of("\r\n") != std::string::npos)
      fuzz::Fail("a line holds a line end", line);
    if (!line.empty() && (line.front() == ' ' || line.back() == ' ')) {
      fuzz::Fail("a line keeps its spaces", line);
    }
    // The first line plays the imported folder for the lines after it.
    if (count == 1) state.importBaseFolder = WithTrailingSlash(line);
    struct stat info {};
    if (line.empty() || (stat(line.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) continue;
    AddInputFile(context, line);
  }
  for (const InputSet::Item& item : inputs.Walk()) {
    const std::string& subfolder = item.entry.subfolder;
    if (!subfolder.empty() && subfolder.back() != '/') {
      fuzz::Fail("a subfolder without its trailing slash", subfolder);
    }
  }
  return 0;
}
