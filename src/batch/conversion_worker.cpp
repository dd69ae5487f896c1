#include "batch/conversion_worker.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <numeric>
#include <set>
#include <string>

#include "batch/signature.h"
#include "engine/encode/output_file.h"
#include "engine/foreseen_names.h"
#include "engine/output_naming.h"
#include "engine/output_plan.h"
#include "settings/printable_text.h"

namespace pictorix {

namespace {

int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool SetModificationTime(const std::string& path, const timespec& when) {
  const timespec times[2] = {{0, UTIME_OMIT}, when};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace

std::string FailureReason(const RunState& state) {
  return state.failureReason.empty() ? "not converted" : state.failureReason;
}

int64_t LocalSecondsToUnixTime(int64_t localSeconds) {
  // Read the value as a broken-down local time and let the zone rules (summer time included)
  // say which moment that is.
  const std::time_t asUtc = static_cast<std::time_t>(localSeconds);
  std::tm fields{};
  gmtime_r(&asUtc, &fields);
  fields.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&fields));
}

void EnsureOutputSubfolder(const RunState& state) {
  if (IsFolder(state.outputFolder + state.relativeSubfolder)) return;
  std::string path = state.outputFolder;
  size_t start = 0;
  for (size_t slash; (slash = state.relativeSubfolder.find('/', start)) != std::string::npos;
       start = slash + 1) {
    path.append(state.relativeSubfolder, start, slash - start + 1);
    if (!IsFolder(path)) mkdir(path.c_str(), 0777);
  }
}

bool ApplyFileTimestamp(const Settings& settings, const RunState& state) {
  timespec when{};
  if (settings.fileTimestamp == 1) {
    struct stat input {};
    if (stat(state.inputPath.c_str(), &input) != 0) return false;
    when = input.st_mtim;
  } else if (settings.fileTimestamp == 2) {
    when.tv_sec = static_cast<time_t>(LocalSecondsToUnixTime(settings.customTimestamp));
  } else {
    return false;
  }

  // Exactly the files this input produced: every page file of a multi-page input, and never a
  // file of the same name left over from an earlier, longer run.
  bool stamped = false;
  for (const std::string& path : state.savedOutputs) {
    stamped = SetModificationTime(path, when) || stamped;
  }
  return stamped;
}

void BeginFile(const Settings& settings, RunState& state, const InputSet::Item& item,
               const DebugSink& debug) {
  state.inputPath = item.path;
  state.relativeSubfolder = item.entry.subfolder;
  state.savedOutputs.clear();
  state.failureReason.clear();
  state.fileMilliseconds = -1;
  if (settings.keepSubfolders != 0) EnsureOutputSubfolder(state);
  if (debug) {
    debug("Processing: " + PrintableText(state.inputPath));
    debug("File Format: " + IdentifySignature(state.inputPath));
  }
}

int64_t FinishFile(const Settings& settings, RunState& state, bool converted, int64_t elapsedMs,
                   const DebugSink& debug) {
  if (!converted) {
    if (debug) {
      debug("[ERROR] Unable to convert the file!");
      debug("[ERROR] Reason: " + PrintableText(FailureReason(state)));
    }
    return 0;
  }
  if (debug) debug("[OK] Saving As: " + PrintableText(state.outputPath));
  state.randomNumber = state.Draw(1, 99999);
  state.counter += 1;
  ApplyFileTimestamp(settings, state);
  return elapsedMs < 1000 ? 1000 : elapsedMs;
}

namespace {

// The plain way: each file converted by a call, when the worker reaches it.
class ConvertInPlace final : public FileConversions {
 public:
  explicit ConvertInPlace(const FileConverter& convert) : convert_(convert) {}
  void Begin(const std::vector<InputSet::Item>&, const RunState&) override {}
  bool Convert(size_t, RunState& state) override { return convert_(state); }
  void End() override {}

 private:
  const FileConverter& convert_;
};

// Keeps of `walk` (the whole list) the files of the job's share, with their places in the list,
// and tells the run's state which names the other shares write.
void TakeShare(const ConversionJob& job, std::vector<InputSet::Item>& walk,
               std::vector<size_t>& places) {
  const ShardPlan& shard = *job.shard;
  std::vector<ListedInput> listed;
  listed.reserve(walk.size());
  for (const InputSet::Item& item : walk) listed.push_back({item.path, item.entry.subfolder});
  job.state.foreseenNames = std::make_shared<const ForeseenNames>(
      job.settings, job.state, listed, shard.shareOf, shard.choice.index);
  // Names that only converting tells cannot be foreseen; then no share replaces a file at all,
  // so that none replaces what another wrote.
  job.state.keepExistingFiles = !NamesFollowFromList(job.settings);
  std::vector<InputSet::Item> mine;
  std::vector<size_t> minePlaces;
  for (size_t place = 0; place < walk.size(); ++place) {
    if (!shard.Mine(place)) continue;
    mine.push_back(std::move(walk[place]));
    minePlaces.push_back(place);
  }
  walk = std::move(mine);
  places = std::move(minePlaces);
}

}  // namespace

void ConversionWorker(const ConversionJob& job) {
  static const DebugSink kNoDebug;
  const bool debugMode = job.debug && job.state.modeText == "DEBUG";
  const DebugSink& debug = debugMode ? job.debug : kNoDebug;
  const MillisecondClock clock = job.clock ? job.clock : MillisecondClock(SteadyMilliseconds);
  ProgressShare& progress = job.progress;
  ConvertInPlace inPlace(job.convert);
  FileConversions& conversions = job.conversions != nullptr ? *job.conversions : inPlace;

  std::vector<InputSet::Item> walk = job.inputs.Walk();
  // Each walked file's place in the whole list.
  std::vector<size_t> places(walk.size());
  std::iota(places.begin(), places.end(), size_t{0});
  const int32_t firstCounter = job.state.counter;
  if (job.shard != nullptr) TakeShare(job, walk, places);
  // Up-to-date inputs are found before anything starts, so that no helper converts one ahead.
  std::vector<std::vector<std::string>> upToDate(walk.size());
  std::vector<InputSet::Item> toConvert;
  for (size_t index = 0; index < walk.size(); ++index) {
    const bool skip = job.settings.existingOutputs == kExistingSkip && [&] {
      RunState& probe = job.state;
      probe.inputPath = walk[index].path;
      probe.relativeSubfolder = walk[index].entry.subfolder;
      return OutputsUpToDate(job.settings, probe, upToDate[index]);
    }();
    if (!skip) toConvert.push_back(walk[index]);
  }
  // What runs that were killed left in the folders this run writes to goes first.
  std::set<std::string> cleaned{job.state.outputFolder};
  RemoveStaleTemporaries(job.state.outputFolder);
  conversions.Begin(toConvert, job.state);
  int32_t converted = 0;
  int32_t started = 0;
  int64_t duration = 0;
  size_t converting = 0;  // the next index into toConvert
  for (size_t index = 0; index < walk.size(); ++index) {
    const InputSet::Item& item = walk[index];
    progress.pause.WaitWhileHeld();
    if (!progress.running) break;
    ++started;
    {
      std::lock_guard guard(progress.lock);
      progress.index = started;
      progress.currentFile = item.path;
      progress.lastDuration = duration;
    }
    if (job.shard != nullptr) {
      // Counted as though every earlier file of the list had been converted: a share cannot
      // know how the others fare.
      job.state.listPlace = places[index];
      job.state.counter = firstCounter + static_cast<int32_t>(places[index]);
    }
    BeginFile(job.settings, job.state, item, debug);
    FileResult result;
    result.inputPath = item.path;
    if (!upToDate[index].empty()) {
      if (debug) debug("[SKIPPED] Every output exists and is up to date");
      result.skipped = true;
      result.outputs = std::move(upToDate[index]);
    } else {
      if (job.settings.keepSubfolders != 0 &&
          cleaned.insert(job.state.outputFolder + job.state.relativeSubfolder).second) {
        RemoveStaleTemporaries(job.state.outputFolder + job.state.relativeSubfolder);
      }
      result.bytesRead = FileSize(item.path);
      const int64_t t0 = clock();
      const bool ok = conversions.Convert(converting++, job.state);
      const int64_t elapsed = clock() - t0;
      duration = FinishFile(job.settings, job.state, ok, elapsed, debug);
      if (ok) ++converted;
      result.converted = ok;
      if (!ok) result.reason = FailureReason(job.state);
      result.outputs = job.state.savedOutputs;
      result.milliseconds = job.state.fileMilliseconds >= 0 ? job.state.fileMilliseconds : elapsed;
      for (const std::string& output : result.outputs) result.bytesWritten += FileSize(output);
    }
    {
      std::lock_guard guard(progress.lock);
      progress.results.push_back(result);
      if (result.skipped) ++progress.skippedTotal;
      if (!result.converted && !result.skipped) ++progress.failedTotal;
    }
    if (job.fileDone) job.fileDone(result);
  }
  conversions.End();
  std::lock_guard guard(progress.lock);
  progress.convertedTotal = converted;
}

}  // namespace pictorix
