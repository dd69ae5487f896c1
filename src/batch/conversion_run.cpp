#include "batch/conversion_run.h"

#include "batch/engine_converter.h"
#include "batch/helper_pool.h"

namespace pictorix {

namespace {

// Passes every file on and notes the ones that did not convert.
class FailureRecorder final : public FileConversions {
 public:
  FailureRecorder(FileConversions& inner, std::vector<FileFailure>* failures)
      : inner_(inner), failures_(failures) {}

  void Begin(const std::vector<InputSet::Item>& walk, const RunState& state) override {
    walk_ = &walk;
    inner_.Begin(walk, state);
  }
  bool Convert(size_t index, RunState& state) override {
    const bool converted = inner_.Convert(index, state);
    if (!converted && failures_ != nullptr && index < walk_->size()) {
      failures_->push_back({(*walk_)[index].path, {}});
    }
    return converted;
  }
  void End() override { inner_.End(); }

 private:
  FileConversions& inner_;
  std::vector<FileFailure>* failures_;
  const std::vector<InputSet::Item>* walk_ = nullptr;
};

}  // namespace

void RunConversionInHelpers(const Settings& settings, RunState& state, const InputSet& inputs,
                            ProgressShare& progress, const HelperOptions& helpers,
                            const ConversionContext& context, DebugSink debug,
                            std::vector<FileFailure>* failures, const std::string& helperProgram) {
  const FileConverter convert = EngineConverter(settings, context);
  // This process converts only when no helper can be started.
  HelperPool pool(settings, helpers, convert, helperProgram);
  FailureRecorder recorder(pool, failures);
  const ConversionJob job{settings,         state, inputs,   progress, convert,
                          std::move(debug), {},    &recorder};
  ConversionWorker(job);
}

}  // namespace pictorix
