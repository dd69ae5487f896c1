// What the conversion run and its helper processes say to each other over their socket.
//
// A helper first receives the run (every setting and the run-wide part of RunState) and answers
// "ready" once it can convert. Then it receives one job at a time, a file to convert, and
// answers with the pages it wrote to temporary files. Naming and moving those files into place
// is left to the run, which does it in list order.
//
// Every message is a 4-byte little-endian length followed by that many bytes; inside, integers
// are 8 bytes little-endian and texts a length followed by their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/convert_file.h"
#include "engine/preview_page.h"
#include "engine/run_state.h"
#include "settings/settings.h"

namespace pictorix {

class MessageWriter {
 public:
  MessageWriter& Int(int64_t value);
  MessageWriter& Text(std::string_view text);
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Reads what a MessageWriter wrote, in the same order. A read past the end gives 0 or an empty
// text and makes Ok() false for good.
class MessageReader {
 public:
  explicit MessageReader(std::string_view bytes) : bytes_(bytes) {}
  int64_t Int();
  std::string Text();
  bool Ok() const { return ok_; }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
  bool ok_ = true;
};

// Writes one whole message; false when the other side is gone. Never raises SIGPIPE.
bool SendMessage(int fd, std::string_view payload);
// Reads one whole message, waiting for it; nothing at the end of the stream or on an error.
std::optional<std::string> ReceiveMessage(int fd);

inline constexpr std::string_view kReadyMessage = "ready";

// Every setting of the settings table, in table order.
void WriteSettings(MessageWriter& out, const Settings& settings);
bool ReadSettings(MessageReader& in, Settings& settings);

// The run as a helper needs it: the settings, the output folder, extension, format, depth and
// save flags, and the helper's memory limit in bytes (0: none).
std::string EncodeRun(const Settings& settings, const RunState& state, int64_t memoryLimitBytes);
bool DecodeRun(std::string_view message, Settings& settings, RunState& state,
               int64_t& memoryLimitBytes);

// The RunState values a file's stages may read that the files before it left behind. They
// matter only when files are converted one at a time; the random source travels only when the
// stages draw from it (a random page).
struct CarriedState {
  int32_t counter = 0;
  int32_t randomNumber = 0;
  int32_t sourceDepth = 0;
  int32_t outputDepth = 0;
  int32_t outputBpp = 0;
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  std::string random;  // the generator's state as text; empty when it does not travel
};
CarriedState CaptureCarriedState(const RunState& state, bool withRandom);
void RestoreCarriedState(const CarriedState& carried, RunState& state);

struct HelperJob {
  int64_t id = 0;  // the file's place in the walk
  std::string inputPath;
  std::string relativeSubfolder;
  CarriedState carried;
};
std::string EncodeJob(const HelperJob& job);
bool DecodeJob(std::string_view message, HelperJob& job);

// A page that reached the save step: its naming facts and the temporary file it was written to,
// empty when the save failed.
struct HelperPage {
  PageFacts facts;
  std::string temporaryPath;
};

struct HelperResult {
  int64_t id = 0;
  std::vector<HelperPage> pages;
  CarriedState carried;    // as the conversion left it
  bool converted = false;  // every selected page reached its temporary file
  std::string reason;      // why not, when not
};
std::string EncodeResult(const HelperResult& result);
bool DecodeResult(std::string_view message, HelperResult& result);

// A preview: one page of a file, made as the run's settings would convert it (PreviewPage). Its
// message begins where a file job's id stands with a mark no id takes, and is answered with
// one PagePreview.
inline constexpr int64_t kPreviewJobMark = -1;
// The largest picture side a preview is made at: its two pictures stay well inside a message.
inline constexpr int32_t kLargestPreviewPicture = 2048;
struct PreviewJob {
  std::string inputPath;
  std::string relativeSubfolder;
  std::string workFolder;  // where the page's output file is written and removed again
  int32_t page = 0;
  int32_t pictureLimit = 0;
};
std::string EncodePreviewJob(const PreviewJob& job);
bool IsPreviewJob(std::string_view message);
bool DecodePreviewJob(std::string_view message, PreviewJob& job);
std::string EncodePreviewResult(const PagePreview& preview);
bool DecodePreviewResult(std::string_view message, PagePreview& preview);

}  // namespace pictorix
