#include "cli/console_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

#include "batch/conversion_run.h"
#include "batch/conversion_worker.h"
#include "batch/helper_pool.h"
#include "batch/progress_share.h"
#include "batch/shards.h"
#include "cli/json_report.h"
#include "cli/progress_line.h"
#include "cli/run_reports.h"
#include "engine/encode/output_file.h"
#include "engine/encode/output_format.h"
#include "engine/output_plan.h"
#include "i18n/language_table.h"
#include "i18n/text_format.h"
#include "input/import.h"
#include "input/input_list.h"
#include "platform/draw_font.h"
#include "settings/format_catalogue.h"
#include "settings/ini_file.h"
#include "settings/keyword_tables.h"
#include "settings/printable_text.h"
#include "settings/settings_table.h"
#include "settings/text_case.h"

namespace pictorix {
namespace {

bool IsRegularNonEmptyFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The shortest text that reads back as the same float: the value as the user gave it.
std::string ShortestText(float value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value has an extension when its last "." follows the last "/" and space and is neither
// its first character nor directly after a "/".
bool HasExtension(const std::string& value) {
  const size_t dot = value.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const size_t slash = value.find_last_of("/ ");
  if (slash != std::string::npos && slash > dot) return false;
  return value[dot - 1] != '/';
}

// A file input with one of these extensions names a list of inputs, not an image.
bool IsListFile(const std::string& path) {
  const std::string extension = ToLowerAscii(PathExtension(path));
  return extension == "txt" || extension == "lst";
}

enum class FolderCheck { Ok, Incorrect, Invalid };

// Anchors a relative folder at the current folder before anything is checked, so ".." is a
// step like any other; adds the trailing "/". A relative folder is incorrect only when there
// is no current folder to anchor it at (it was removed under the running program).
FolderCheck ResolveFolder(std::string& folder, const std::string& currentFolder) {
  if (!folder.starts_with('/')) {
    if (currentFolder.empty()) return FolderCheck::Incorrect;
    if (folder.starts_with("./")) folder.erase(0, 2);
    folder = currentFolder + folder;
  }
  if (!folder.ends_with('/')) folder += '/';
  return IsFolder(folder) ? FolderCheck::Ok : FolderCheck::Invalid;
}

// Reads settings by their configuration key, so the debug printout says what the table says.
class SettingsView {
 public:
  explicit SettingsView(const Settings& settings) : settings_(settings) {}
  std::string Value(std::string_view group, std::string_view key) const {
    return SettingToText(settings_, Def(group, key));
  }
  std::string Word(std::string_view group, std::string_view key) const {
    const SettingDef& def = Def(group, key);
    return ValueToKeyword(def.keywordTable, ParseLeadingInt(SettingToText(settings_, def)),
                          def.key);
  }
  // As the printout shows a setting: enumerations by their keyword, the rest as stored.
  std::string Shown(std::string_view group, std::string_view key) const {
    return Def(group, key).keywordTable >= 0 ? Word(group, key) : Value(group, key);
  }

 private:
  static const SettingDef& Def(std::string_view group, std::string_view key) {
    return *FindSetting(group, key);
  }
  const Settings& settings_;
};

// What stops a run cleanly: the terminal's interrupt and quit keys, a plain kill, and the
// hang-up of a closed terminal or a dropped ssh session.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While it exists, the stop signals do not end the process: they are noted, through a pipe the
// handler writes to (whichever thread the signal lands on), for Wait to report. One that was
// ignored when the run began stays ignored: nohup, or a script's background job, asked for that.
class StopSignals {
 public:
  StopSignals() {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeEnd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      struct sigaction current {};
      if (sigaction(kStopSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
        continue;
      }
      installed_[i] = sigaction(kStopSignals[i], &action, &previous_[i]) == 0;
    }
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      if (installed_[i]) sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
    writeEnd = -1;
    for (const int fd : pipe_) {
      if (fd >= 0) close(fd);
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that arrived, waiting at most `timeout`; 0 when none did.
  int Wait(std::chrono::milliseconds timeout) {
    if (pipe_[0] < 0) {
      std::this_thread::sleep_for(timeout);
      return 0;
    }
    pollfd ready{pipe_[0], POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return 0;
    unsigned char number = 0;
    return read(pipe_[0], &number, 1) == 1 ? number : 0;
  }

 private:
  static void Note(int signal) {
    const int saved = errno;
    const auto number = static_cast<unsigned char>(signal);
    if (writeEnd >= 0) {
      [[maybe_unused]] const ssize_t ignored = write(writeEnd, &number, 1);
    }
    errno = saved;
  }
  static inline volatile sig_atomic_t writeEnd = -1;

  int pipe_[2] = {-1, -1};
  bool installed_[std::size(kStopSignals)] = {};
  struct sigaction previous_[std::size(kStopSignals)] = {};
};

class Run {
 public:
  Run(const CommandLineOptions& options, Settings& settings, RunState& state, Console& console,
      const std::string& currentFolder)
      : options_(options),
        settings_(settings),
        state_(state),
        console_(console),
        currentFolder_(currentFolder),
        view_(settings),
        debug_(options.debug),
        quiet_(options.quiet) {
    language_.LoadLanguage("");
  }

  int Execute() {
    ResetWorkState(state_, inputs_);
    if (debug_) state_.modeText = "DEBUG";
    if (!Validate()) {
      Print(stopLine_);
      console_.PrintErrorLine(stopDetail_);
      return kExitInvalid;
    }
    return ImportAndConvert();
  }

 private:
  // Lines go around the progress line, which the worker's debug lines may meet on the terminal.
  void Print(std::string_view line) {
    if (progressLine_) {
      progressLine_->Aside([&] { console_.PrintLine(line); });
    } else {
      console_.PrintLine(line);
    }
  }
  void Status(std::string_view line) {
    if (!quiet_) Print(line);
  }
  void Debug(std::string_view line) {
    if (debug_) Print(line);
  }
  // One debug line per (label, key) of a group.
  void DebugSettings(std::string_view group,
                     std::initializer_list<std::pair<const char*, const char*>> lines) {
    for (const auto& [label, key] : lines) Debug(label + view_.Shown(group, key));
  }

  // Where a watermark goes; the text and the image watermark name these keys alike.
  void DebugPlacement(const std::string& kind) {
    const auto shown = [&](const std::string& key) { return view_.Shown("Watermark", key); };
    Debug("Watermark boundary: " + shown(kind + " Boundary"));
    Debug("Watermark position: " + shown(kind + " Position"));
    Debug("Watermark offset (x/y): " + shown(kind + " X Offset") + "/" + shown(kind + " Y Offset"));
    Debug("Watermark rotation: " + shown(kind + " Rotation"));
    Debug("Watermark size/mode: " + shown(kind + " Size"));
  }

  std::string Text(std::string_view group, std::string_view key) {
    return language_.LookupText(group, key);
  }

  // A failed check records the one line to print and, for standard error, the option and the
  // value or path at fault; the first failure in step order wins.
  bool Fail(std::string line, std::string detail) {
    stopLine_ = std::move(line);
    stopDetail_ = std::move(detail);
    return false;
  }

  static std::string Quoted(std::string_view text) { return "\"" + PrintableText(text) + "\""; }

  // Why a folder given as `raw` to `option` failed ResolveFolder, as `resolved`.
  static std::string FolderDetail(std::string_view option, FolderCheck check, std::string_view raw,
                                  std::string_view resolved) {
    return std::string(option) + ": " +
           (check == FolderCheck::Incorrect
                ? Quoted(raw) + " is relative, and the current folder no longer exists"
                : "no folder " + Quoted(resolved));
  }

  // "--name=value: reason" for a setting of the table that failed its check.
  std::string SettingDetail(std::string_view group, std::string_view key,
                            std::string_view reason) const {
    const SettingDef& def = *FindSetting(group, key);
    return ToLowerAscii(def.optionName) + "=" + view_.Value(group, key) + ": " +
           std::string(reason);
  }

  bool Validate() {
    Status(Text("General", "Preparing"));
    if (!(ValidateInput() && ValidateOutput() && ValidateFormats() && ValidateTransform() &&
          ValidateAdjustment() && ValidateFrameAndWatermark())) {
      return false;
    }
    DebugNaming();
    if (!ValidateHelperOptions() || !OpenReport() || !ValidateShard()) return false;
    PrepareOutputFormat(settings_, state_, state_.outputExtension);
    return true;
  }

  bool ValidateInput() {
    Debug("Input: " + PrintableText(options_.input));
    if (HasExtension(options_.input)) {
      inputFile_ = options_.input;
      if (!IsRegularNonEmptyFile(inputFile_)) {
        return Fail("Error: Invalid input file",
                    "-i: " + Quoted(inputFile_) + " is no file, or an empty one");
      }
      const std::string refusal = IsListFile(inputFile_) ? ListFileRefusal(inputFile_) : "";
      return refusal.empty() ||
             Fail("Error: Invalid input file",
                  "-i: " + Quoted(inputFile_) + " is refused as a list: " + refusal);
    }
    inputFolder_ = options_.input;
    const FolderCheck check = ResolveFolder(inputFolder_, currentFolder_);
    switch (check) {
      case FolderCheck::Incorrect:
        return Fail("Error: Incorrect input folder",
                    FolderDetail("-i", check, options_.input, inputFolder_));
      case FolderCheck::Invalid:
        return Fail("Error: Invalid input folder",
                    FolderDetail("-i", check, options_.input, inputFolder_));
      case FolderCheck::Ok:
        return true;
    }
    return true;
  }

  bool ValidateOutput() {
    std::string output = options_.outputFolder;
    if (output.empty()) {
      output = inputFolder_.empty() ? FolderPart(inputFile_) : inputFolder_;
    }
    Debug("Output: " + PrintableText(output));
    // An empty folder part (a bare file name) resolves to the current folder.
    const std::string raw = output;
    const FolderCheck check = ResolveFolder(output, currentFolder_);
    const char* option = options_.outputFolder.empty() ? "-o (not given: the folder of -i)" : "-o";
    switch (check) {
      case FolderCheck::Incorrect:
        return Fail("Error: Incorrect output folder", FolderDetail(option, check, raw, output));
      case FolderCheck::Invalid:
        return Fail("Error: Invalid output folder", FolderDetail(option, check, raw, output));
      case FolderCheck::Ok:
        break;
    }
    // Found out now rather than after every file was decoded for nothing; a dry run asks the
    // permissions rather than leave its mark with a trial file.
    std::string why;
    const bool writable =
        options_.dryRun ? access(output.c_str(), W_OK | X_OK) == 0 : CanWriteFolder(output, &why);
    if (!writable) {
      if (why.empty()) why = std::strerror(errno);
      return Fail(
          "Error: Output folder is not writable: " + PrintableText(output) + " (" + why + ")",
          std::string(option) + ": " + Quoted(output) + " cannot be written (" + why + ")");
    }
    state_.outputFolder = output;
    return true;
  }

  bool ValidateFormats() {
    if (settings_.inputFormat.empty()) settings_.inputFormat = OfferedInputFormats().front();
    state_.outputExtension = options_.outputExtension.empty() ? OfferedOutputFormats().front()
                                                              : options_.outputExtension;
    Debug("Conversion: " + state_.outputExtension);
    if (!IsOfferedOutput(state_.outputExtension)) return FailConversionType();
    DebugInputOptions();
    return ValidateOutputOptions();
  }

  bool FailConversionType() {
    std::string offered;
    for (const std::string& format : OfferedOutputFormats()) {
      offered += (offered.empty() ? "" : ", ") + format;
    }
    return Fail("Error: Invalid conversion type", "-c: " + Quoted(state_.outputExtension) +
                                                      " is not offered (offered: " + offered +
                                                      ", letter case included)");
  }

  void DebugInputOptions() {
    const std::string& format = settings_.inputFormat;
    if (format == "dds") Debug("DDS Load As: " + view_.Word("Input", "DDS Load As"));
    if (format == "gif") Debug("GIF Frame Loading: " + view_.Word("Input", "GIF Frame Loading"));
    if (format == "ico") Debug("ICO Frame Loading: " + view_.Word("Input", "ICO Frame Loading"));
    if (format == "psd") Debug("PSD Color Mode: " + view_.Word("Input", "PSD Color Mode"));
    if (format == "raw") {
      Debug("RAW Load As: " + view_.Word("Input", "RAW Load As"));
      for (const char* key : {"RAW Header Size", "RAW Image Width", "RAW Image Height"}) {
        Debug(std::string(key) + ": " + view_.Value("Input", key));
      }
      Debug("RAW Tone Mapping: " + view_.Word("Input", "RAW Tone Mapping"));
    }
    if (format == "tiff") {
      Debug("TIFF Frame Loading: " + view_.Word("Input", "TIFF Frame Loading"));
    }
  }

  bool ValidateOutputOptions() {
    const std::string& ext = state_.outputExtension;
    const std::string upper = ToUpperAscii(ext);
    const std::string bppKey = upper + " BPP";
    if (FindSetting("Output", bppKey) == nullptr) return FailConversionType();
    Debug(bppKey + ": " + view_.Value("Output", bppKey));

    // The format's own settings beyond the depth, as (label, key).
    if (ext == "bmp") {
      DebugSettings("Output", {{"BMP Compression: ", "BMP Compression"},
                               {"BMP Color Table: ", "BMP Color Table"}});
    } else if (ext == "exr") {
      DebugSettings("Output", {{"EXR Compression: ", "EXR Compression"}});
    } else if (ext == "jpg") {
      DebugSettings("Output", {{"JPG Quality: ", "JPG Quality"},
                               {"JPG Chroma Subsampling: ", "JPG Chroma"},
                               {"JPG Save As: ", "JPG Save As"}});
    } else if (ext == "png") {
      DebugSettings("Output", {{"PNG Compression: ", "PNG Compression"},
                               {"PNG Interlaced: ", "PNG Interlaced"}});
    } else if (ext == "tga") {
      DebugSettings("Output", {{"TGA Compression: ", "TGA Compression"}});
    } else if (ext == "tiff") {
      DebugSettings("Output", {{"TIFF Compression: ", "TIFF Compression"},
                               {"TIFF Color Mode: ", "TIFF Color Mode"}});
    } else if (ext == "webp") {
      DebugSettings("Output", {{"WEBP Quality: ", "WEBP Quality"}});
    }

    if (!CheckDepth(ext, ParseLeadingInt(view_.Value("Output", bppKey)))) {
      std::string depths = "0";
      for (int depth : ParseDepthList(FindOutputFormat(ext)->depths)) {
        depths += ", " + std::to_string(depth);
      }
      return Fail("Error: Invalid " + ext + "-bpp value",
                  SettingDetail("Output", bppKey, "allowed are " + depths));
    }
    if (ext == "jpg" && (settings_.jpgQuality < 1 || settings_.jpgQuality > 100)) {
      return Fail("Error: Invalid jpg-quality value",
                  SettingDetail("Output", "JPG Quality", "allowed are 1 to 100"));
    }
    if (ext == "webp" && (settings_.webpQuality < 1 || settings_.webpQuality > 100)) {
      return Fail("Error: Invalid webp-quality value",
                  SettingDetail("Output", "WEBP Quality", "allowed are 1 to 100"));
    }
    return true;
  }

  bool ValidateTransform() {
    if (settings_.doImageRotation != 0) {
      Debug("Image Rotation Type: " + view_.Word("Transform", "Image Rotation Type"));
      Debug("Image Rotation: " + view_.Value("Transform", "Image Rotation"));
      Debug("Image Rotation Back Color: " + settings_.imageRotationBackColor);
    }
    if (settings_.doImageResize != 0) {
      Debug("Width: " + view_.Value("Transform", "Image Width") + " " +
            view_.Word("Transform", "Image Width Unit"));
      if (settings_.imageWidth == 0) {
        return Fail("Error: Invalid width value",
                    SettingDetail("Transform", "Image Width",
                                  "resizing needs a width and a height other than 0"));
      }
      Debug("Height: " + view_.Value("Transform", "Image Height") + " " +
            view_.Word("Transform", "Image Height Unit"));
      if (settings_.imageHeight == 0) {
        return Fail("Error: Invalid height value",
                    SettingDetail("Transform", "Image Height",
                                  "resizing needs a width and a height other than 0"));
      }
      Debug("Keep Aspect Ratio: " + view_.Value("Transform", "Keep Aspect Ratio"));
      Debug("Image Resize Type: " + view_.Word("Transform", "Image Resize Type"));
      Debug("Image Resize Algorithm: " + view_.Word("Transform", "Image Resize Algorithm"));
    }
    Debug("Flip Horizontal: " + view_.Value("Transform", "Do Image Flip Horizontal"));
    Debug("Flip Vertical: " + view_.Value("Transform", "Do Image Flip Vertical"));
    return true;
  }

  bool ValidateAdjustment() {
    if (settings_.doImageColorCorrection != 0) {
      Debug("Brightness: " + view_.Value("Adjustment", "Image Brightness"));
      if (settings_.imageBrightness < -100 || settings_.imageBrightness > 100) {
        return Fail("Error: Invalid brightness value",
                    SettingDetail("Adjustment", "Image Brightness", "allowed are -100 to 100"));
      }
      Debug("Contrast: " + view_.Value("Adjustment", "Image Contrast"));
      if (settings_.imageContrast < -100 || settings_.imageContrast > 100) {
        return Fail("Error: Invalid contrast value",
                    SettingDetail("Adjustment", "Image Contrast", "allowed are -100 to 100"));
      }
      char gamma[64];
      std::snprintf(gamma, sizeof gamma, "%.2f", static_cast<double>(settings_.imageGamma));
      Debug(std::string("Gamma: ") + gamma);
      // Compared as 32-bit floats, so 0.01 and 9.99 themselves pass; NaN fails.
      if (!(settings_.imageGamma >= 0.01f && settings_.imageGamma <= 9.99f)) {
        return Fail("Error: Invalid gamma value",
                    "--gamma=" + ShortestText(settings_.imageGamma) + ": allowed are 0.01 to 9.99");
      }
      Debug("Invert: " + view_.Value("Adjustment", "Image Invert"));
    }
    Debug("Greyscale: " + view_.Value("Adjustment", "Do Image Greyscale"));
    if (settings_.doImageThreshold != 0) {
      Debug("Image Threshold: " + view_.Value("Adjustment", "Image Threshold"));
    }
    if (settings_.doImageDither != 0) {
      Debug("Image Dithering Algorithm: " + view_.Word("Adjustment", "Image Dither Algorithm"));
    }
    return true;
  }

  bool ValidateFrameAndWatermark() {
    Debug("Frame: " + view_.Word("Frame", "Do Frame"));
    if (settings_.doFrame == 1) {
      DebugSettings("Frame", {{"Frame left: ", "Solid Left"},
                              {"Frame right: ", "Solid Right"},
                              {"Frame top: ", "Solid Top"},
                              {"Frame bottom: ", "Solid Bottom"},
                              {"Frame left color: ", "Solid Left Color"},
                              {"Frame right color: ", "Solid Right Color"},
                              {"Frame top color: ", "Solid Top Color"},
                              {"Frame bottom color: ", "Solid Bottom Color"},
                              {"Frame opacity: ", "Solid Opacity"}});
    }
    Debug("Watermark: " + view_.Word("Watermark", "Do Watermark"));
    if (settings_.doWatermark == 1) {
      DebugSettings("Watermark", {{"Watermark text: ", "Text"},
                                  {"Watermark font: ", "Font"},
                                  {"Watermark font size: ", "Font Size"},
                                  {"Watermark font leading: ", "Font Leading"},
                                  {"Watermark font color: ", "Font Color"},
                                  {"Watermark font style: ", "Font Style"},
                                  {"Watermark font effect: ", "Font Effect"},
                                  {"Watermark text antialiasing: ", "Text Antialiasing"},
                                  {"Watermark text alignment: ", "Text Alignment"},
                                  {"Watermark text padding: ", "Text Padding"},
                                  {"Watermark text opacity: ", "Text Opacity"},
                                  {"Watermark background color: ", "Back Color"},
                                  {"Watermark background opacity: ", "Back Opacity"}});
      DebugPlacement("Text");
      // Made once for the whole run and released with it.
      drawing_ = MakeDrawingResources(settings_);
      if (!drawing_) {
        return Fail("Error: Invalid watermark font",
                    "--wm-font: no font at all can be made for " + Quoted(settings_.font));
      }
      // A family this machine lacks is drawn in a stand-in; say which.
      Debug("Watermark font used: " + drawing_->watermarkFont->Family());
    } else if (settings_.doWatermark == 2) {
      DebugSettings("Watermark", {{"Watermark image: ", "Image"},
                                  {"Watermark greyscale: ", "Image Greyscale"},
                                  {"Watermark opacity: ", "Image Opacity"}});
      DebugPlacement("Image");
      if (!IsRegularNonEmptyFile(settings_.image)) {
        return Fail("Error: Invalid watermark image",
                    "--wm-image: " + Quoted(settings_.image) + " is no file, or an empty one");
      }
    }
    return true;
  }

  // How the files are converted, after every setting; 0 stands for the automatic choice.
  bool ValidateHelperOptions() {
    const HelperOptions& helpers = options_.helpers;
    Debug("Jobs: " + std::to_string(helpers.jobs));
    if (helpers.jobs < 0 || helpers.jobs > kMaxJobs) {
      return Fail("Error: Invalid jobs value", "--jobs=" + std::to_string(helpers.jobs) +
                                                   ": allowed are 0 to " +
                                                   std::to_string(kMaxJobs));
    }
    Debug("File Timeout: " + std::to_string(helpers.fileTimeoutSeconds));
    if (helpers.fileTimeoutSeconds < 0) {
      return Fail("Error: Invalid file-timeout value",
                  "--file-timeout=" + std::to_string(helpers.fileTimeoutSeconds) +
                      ": allowed are 0 and more");
    }
    Debug("Memory Limit: " + std::to_string(helpers.memoryLimitMb));
    if (helpers.memoryLimitMb < 0) {
      return Fail(
          "Error: Invalid memory-limit value",
          "--memory-limit=" + std::to_string(helpers.memoryLimitMb) + ": allowed are 0 and more");
    }
    return true;
  }

  // Created, or emptied, before the import: a report that cannot be written stops the run
  // before anything is converted that it would not record.
  bool OpenReport() {
    if (options_.report.empty()) return true;
    Debug("Report: " + PrintableText(options_.report));
    std::string path = options_.report;
    if (path != "-" && !path.starts_with('/')) path = currentFolder_ + path;
    std::string why;
    if (!report_.Open(path, why)) {
      return Fail("Error: Invalid report file",
                  "--report: " + Quoted(path) + " cannot be written (" + why + ")");
    }
    return true;
  }

  // Ends the report with the run's counts; returns the exit status.
  int Summarise(const std::vector<FileResult>& results, int files, int exitStatus) {
    ReportCounts counts{files, 0, 0, 0, exitStatus};
    for (const FileResult& result : results) {
      ++(result.skipped ? counts.skipped : result.converted ? counts.converted : counts.failed);
    }
    report_.Write(ReportSummaryLine(counts));
    return exitStatus;
  }

  // The share of the list this run converts, when it converts one.
  bool ValidateShard() {
    if (options_.shard.empty()) return true;
    Debug("Shard: " + PrintableText(options_.shard));
    const ShardReading reading =
        ReadShard(options_.shard, [](const char* name) { return std::getenv(name); });
    if (!reading.Ok()) return Fail("Error: Invalid shard value", PrintableText(reading.detail));
    shard_ = ShardPlan{reading.choice, {}};
    return true;
  }

  // Shares the whole list out, as every share of the batch does it alike.
  void PlanShares() {
    std::vector<int64_t> weights;
    for (const InputSet::Item& item : inputs_.Walk()) weights.push_back(FileWeight(item.path));
    shard_->shareOf = AssignShares(weights, shard_->choice.count);
  }

  void DebugNaming() {
    Debug("Filename Mask: " + settings_.filenameMask);
    Debug("File Timestamp: " + view_.Word("Advanced", "File Timestamp"));
    if (settings_.fileTimestamp == 2) {
      Debug("Custom Timestamp: " + view_.Value("Advanced", "Custom Timestamp"));
    }
    Debug("Keep Subfolders: " + view_.Value("Advanced", "Keep Subfolders"));
    // Said only when it differs from replacing, as runs have always done.
    if (settings_.existingOutputs != kExistingOverwrite) {
      Debug("Existing Outputs: " + view_.Word("Advanced", "Existing Outputs"));
    }
  }

  int ImportAndConvert() {
    Status(Text("General", "Importing"));
    const InputContext context{inputs_, state_, settings_, nullptr};
    ProgressShare progress;
    int added = 0;
    if (!inputFolder_.empty()) {
      state_.importBaseFolder = inputFolder_;
      added = RunImport(progress, [&] { FolderImportWorker(context, progress); });
    } else if (IsListFile(inputFile_)) {
      state_.inputPath = inputFile_;
      SkippedListLines skipped;
      added = RunImport(progress, [&] {
        ListImportWorker(context, progress,
                         [&](const SkippedListLine& line) { skipped.Add(line); });
      });
      for (const std::string& line : skipped.Lines()) console_.PrintErrorLine(line);
    } else {
      added = AddInputFile(context, inputFile_) ? 1 : 0;
    }

    Status(FormatText(Text("Msg", "Import complete"), std::to_string(added)));
    if (added == 0) {
      Print(Text("Msg", "Conversion is not complete"));
      Print(Text("Msg", "Empty input files"));
      return Summarise({}, 0, kExitInvalid);
    }
    if (options_.dryRun) return DryRun(added);

    int total = added;  // the files this run converts
    if (shard_) {
      PlanShares();
      total = static_cast<int>(shard_->MineCount());
      Status("Shard " + std::to_string(shard_->choice.index) + "/" +
             std::to_string(shard_->choice.count) + ": " + std::to_string(total) + " of " +
             std::to_string(added) + " files");
      // More shares than files: this one has nothing to do, which is no failure of the batch.
      if (total == 0) return Summarise({}, 0, kExitSuccess);
    }

    Status(Text("General", "Converting"));
    progress.PrepareConversion();
    int stopSignal = 0;
    const int converted = RunConversion(progress, stopSignal, total);
    const std::vector<FileResult> results = progress.Results();
    if (stopSignal != 0) {
      // Stopped from outside: the helpers are ended and this run's temporary files removed.
      Print(Text("Msg", "Conversion is not complete"));
      return Summarise(results, total, 128 + stopSignal);
    }
    const auto skipped = std::count_if(results.begin(), results.end(),
                                       [](const FileResult& result) { return result.skipped; });
    const int exitStatus = Closing(converted, static_cast<int>(skipped), total);
    // Without -d the output says how many files failed but not why.
    const std::string failures = FailureSummary(results, total, debug_);
    if (!failures.empty()) console_.PrintErrorLine(failures);
    return Summarise(results, total, exitStatus);
  }

  // The closing lines of a run that converted `converted` and skipped `skipped` of `added`
  // files; returns the exit status they stand for.
  int Closing(int converted, int skipped, int added) {
    // A run that found everything up to date is complete too, though it converted nothing.
    const bool complete = converted + skipped == added;
    if (converted > 0 || complete) {
      Status(Text("Msg", "Conversion complete"));
      Status(FormatText(Text("Msg", "Files converted"), std::to_string(converted),
                        std::to_string(added)));
    } else {
      Print(Text("Msg", "Conversion is not complete"));
    }
    if (skipped > 0) Status(FormatText(Text("Msg", "Files skipped"), std::to_string(skipped)));
    return complete ? kExitSuccess : kExitSomeFailed;
  }

  // Names everything a run would write, one line per output, and what each name meets, then
  // closes as that run would; reads the TIFF directories and nothing else, writes nothing.
  int DryRun(int added) {
    RunPlanner planner(settings_, state_);
    std::vector<FileResult> results;
    int converted = 0;
    int skipped = 0;
    for (const InputSet::Item& item : inputs_.Walk()) {
      const PlannedFile plan = planner.Plan(item.path, item.entry.subfolder);
      FileResult result;
      result.inputPath = item.path;
      result.converted = plan.status == PlannedStatus::Convert;
      result.skipped = plan.status == PlannedStatus::Skip;
      result.reason = plan.reason;
      converted += result.converted ? 1 : 0;
      skipped += result.skipped ? 1 : 0;
      const std::string input = PrintableText(item.path);
      for (const PlannedOutput& output : plan.outputs) {
        if (!output.collides) result.outputs.push_back(output.path);
        Print(input + " -> " + PrintableText(output.path) +
              (output.note.empty() ? "" : " (" + PrintableText(output.note) + ")"));
      }
      if (plan.status == PlannedStatus::Fail) {
        Print(input + " fails: " + PrintableText(plan.reason));
      }
      report_.Write(ReportFileLine(result, /*dryRun=*/true));
      results.push_back(std::move(result));
    }
    return Summarise(results, added, Closing(converted, skipped, added));
  }

  // The window runs the import workers on a thread of their own; the console would only wait
  // for it, so it runs them itself.
  int RunImport(ProgressShare& progress, const std::function<void()>& worker) {
    progress.PrepareImport();
    progress.ResetTotal();
    worker();
    std::lock_guard guard(progress.lock);
    return progress.convertedTotal;
  }

  // SIGINT and SIGTERM stop the run: no further file starts, the helpers are ended at once and
  // what they wrote is removed; `stopSignal` says which arrived (0: none).
  int RunConversion(ProgressShare& progress, int& stopSignal, int total) {
    HelperConversionRun run(
        settings_, state_, inputs_, progress, options_.helpers,
        [&](std::string_view line) { Print(line); }, kOwnProgram,
        [&](const FileResult& result) { report_.Write(ReportFileLine(result)); },
        shard_ ? &*shard_ : nullptr);
    // Only for a person watching: never into a log, a pipe or a quiet run.
    if (!quiet_ && !options_.noProgress && isatty(STDERR_FILENO)) {
      progressLine_.emplace(STDERR_FILENO);
    }
    const auto started = std::chrono::steady_clock::now();
    auto shown = started - std::chrono::seconds(1);
    const auto showProgress = [&] {
      const auto now = std::chrono::steady_clock::now();
      if (!progressLine_ || now - shown < std::chrono::milliseconds(250)) return;
      shown = now;
      progressLine_->Show(
          progress.Read(), total,
          std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count());
    };
    StopSignals signals;
    std::atomic<bool> finished{false};
    std::thread thread;
    try {
      thread = std::thread([&] {
        run.Run();
        finished = true;
      });
    } catch (const std::system_error& error) {
      // Under a thread limit: nothing is converted, and the run says so.
      console_.PrintErrorLine(std::string("cannot start the conversion: ") + error.what());
      return 0;
    }
    while (!finished) {
      showProgress();
      const int caught = signals.Wait(std::chrono::milliseconds(50));
      if (caught > 0 && stopSignal == 0) {
        stopSignal = caught;
        progress.RequestStop();
        run.Interrupt();
      }
    }
    thread.join();
    // Gone before the closing lines, which then stand where it was.
    if (progressLine_) progressLine_->Clear();
    progressLine_.reset();
    // Files are never decoded in this process: where no helper could start, they all failed.
    if (const std::string problem = run.StartProblem(); !problem.empty()) {
      console_.PrintErrorLine(problem + "; files are converted in helper processes only");
    }
    // A signal that came too late to stop anything still ends the program as asked.
    if (const int late = signals.Wait(std::chrono::milliseconds(0)); late > 0 && stopSignal == 0) {
      stopSignal = late;
    }
    std::lock_guard guard(progress.lock);
    return progress.convertedTotal;
  }

  const CommandLineOptions& options_;
  Settings& settings_;
  RunState& state_;
  Console& console_;
  const std::string currentFolder_;
  SettingsView view_;
  LanguageTable language_;
  const bool debug_;
  const bool quiet_;
  std::string inputFile_;
  std::string inputFolder_;
  std::string stopLine_;
  std::string stopDetail_;
  InputSet inputs_;
  std::optional<DrawingResources> drawing_;  // made once per run, released with it
  ReportFile report_;
  std::optional<ProgressLine> progressLine_;  // while files convert on a terminal
  std::optional<ShardPlan> shard_;            // set when the run converts one share of the list
};

}  // namespace

bool IsOfferedOutput(const std::string& extension) { return IsOfferedOutputFormat(extension); }

bool CheckDepth(const std::string& extension, int depth) {
  if (depth == 0) return true;
  const OutputFormatEntry* entry = FindOutputFormat(extension);
  if (entry == nullptr) return false;
  for (int d : ParseDepthList(entry->depths)) {
    if (d == depth) return true;
  }
  return false;
}

int ConsoleRun(const CommandLineOptions& options, Settings& settings, RunState& state,
               Console& console, const std::string& currentFolder) {
  Run run(options, settings, state, console, currentFolder);
  return run.Execute();
}

}  // namespace pictorix
