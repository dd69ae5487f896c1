// The working record of a conversion run and of the file in hand. One per run; the worker and
// the pipeline receive it by reference, so several runs (or tests) never share state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace pictorix {

class ForeseenNames;

// Pages from this size up are encoded in parallel stretches (see RunState).
inline constexpr int64_t kStretchedEncodeMinPixels = int64_t{16} << 20;

struct RunState {
  // Set by the worker for each file.
  std::string inputPath;          // full path of the file being converted
  std::string relativeSubfolder;  // below the imported folder, ending in "/", or empty

  // Set once per run by the conversion start and PrepareOutputFormat.
  std::string outputFolder;     // always ends in "/"
  std::string outputExtension;  // lower case, e.g. "jpg"
  int32_t formatId = -1;        // FreeImage format id of the output extension
  int32_t outputDepth = 0;      // bits per pixel; 0 means automatic
  bool automaticDepth = true;
  int32_t saveFlags = 0;

  // Set by the pipeline for each page.
  int32_t sourceDepth = 0;  // bits per pixel of the page as loaded
  std::string outputPath;   // full output path without the page suffix
  // Every file written for the input in hand, page files included; the timestamp goes to these.
  std::vector<std::string> savedOutputs;
  int32_t outputWidth = 0;  // size after the resize stage ("%width%", "%height%")
  int32_t outputHeight = 0;
  int32_t outputBpp = 0;  // depth of the page converted last ("%bpp%")
  // Why the file in hand failed, in a few words ("unreadable data on page 2"); empty while
  // nothing has failed. The first failure of a file is the one reported.
  std::string failureReason;
  // How long converting the file in hand took where it was converted (a helper process);
  // -1 when the worker's own measure is all there is.
  int64_t fileMilliseconds = -1;

  // Set once per run. What converting one page may take, in bytes; 0: no limit. A page that
  // declares more is refused before it is decoded.
  int64_t memoryLimitBytes = 0;
  // Pages of at least this many pixels are converted strip by strip, in little memory, when
  // their settings and layout allow it (and are then not refused for the memory limit); 0 never.
  // Streaming is the faster road for pages of every size: no whole-picture copies between
  // decoding, the stages and encoding, and no fresh memory to fault in. Tests raise it to see
  // the whole-picture path.
  int64_t streamingMinPixels = 1;
  // Set once per run. Streamed pages of at least this many output pixels are encoded in
  // stretches of rows on up to `encodeThreads` threads, with a restart marker after every row of
  // blocks; 0 never. The markers cost a few bytes per row of blocks and change the bytes of the
  // file (not its picture), so smaller pages, where threads gain little, keep the one-pass bytes.
  int64_t stretchedEncodeMinPixels = kStretchedEncodeMinPixels;
  // The threads a streamed page may be encoded on, out of the run's share of the processor
  // cores: the file is the same whatever their number.
  int32_t encodeThreads = 1;
  // Encoder input per stretch, in bytes; 0: the encoder's own choice. Tests lower it to see many
  // stretches on small pages.
  int64_t stretchBytes = 0;
  // The outputs this run has written, each with the input it was written for, so that no
  // output replaces another output of the same run.
  std::map<std::string, std::string> writtenOutputs;
  // In one share of a sharded batch: the names that inputs of other shares write, and the place
  // of the input in hand in the whole list. Null outside a sharded run.
  std::shared_ptr<const ForeseenNames> foreseenNames;
  size_t listPlace = 0;
  // Set where a sharded run cannot foresee its names: then no output replaces an existing file,
  // which another share may have written.
  bool keepExistingFiles = false;

  // Naming counters: "%rnd%" and "%n%".
  int32_t randomNumber = 1;
  int32_t counter = 1;

  // The one page to convert (counted from 0; past the end, the last), whatever "TIFF Frame
  // Loading" selects; -1 for the pages it selects. A preview converts the page it shows.
  int32_t onlyPage = -1;

  std::string modeText;          // "DEBUG", "T" or empty
  std::string importBaseFolder;  // folder an import started from, with trailing "/"

  // The run's own source of randomness ("%rnd%", the random page).
  std::mt19937 random{std::random_device{}()};

  // Draws a number uniformly from lo..hi inclusive.
  int32_t Draw(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(random);
  }
};

}  // namespace pictorix
