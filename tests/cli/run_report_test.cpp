// The JSON Lines report of a console run, read back as a script would, and the dry run, whose
// plan must name exactly what the real run then writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include "batch/child_processes.h"
#include "cli/json_report.h"
#include "engine/image_library.h"
#include "input/input_set.h"
#include "settings/text_case.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tiff_fixture.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

// Every line of a report as a JSON object; a line that is not one fails the test.
std::vector<QJsonObject> ReadReport(const std::string& path) {
  std::vector<QJsonObject> lines;
  for (const std::string& line : testing::SplitLines(testing::ReadBytes(path))) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(document.isObject()) << line;
    lines.push_back(document.object());
  }
  return lines;
}

// A path of the report: exact from the base64 key when there is one, else the UTF-8 text.
std::string PathOf(const QJsonValue& text, const QJsonValue& exact) {
  if (exact.isString()) return QByteArray::fromBase64(exact.toString().toLatin1()).toStdString();
  return text.toString().toStdString();
}

std::vector<std::string> Outputs(const QJsonObject& line) {
  std::vector<std::string> outputs;
  const QJsonArray texts = line["outputs"].toArray();
  const QJsonArray exact = line["outputs_base64"].toArray();
  for (qsizetype i = 0; i < texts.size(); ++i) outputs.push_back(PathOf(texts[i], exact[i]));
  return outputs;
}

int64_t SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

class RunReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseImageLibraries();
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    unsetenv("PICTORIX_TEST_HELPER_SLEEP");
    fs::create_directories(dir.File("in/sub"));
    fs::create_directories(dir.File("out"));
  }
  void TearDown() override {
    unsetenv("PICTORIX_TEST_HELPER_SLEEP");
    EXPECT_TRUE(testing::ChildProcesses().empty());
  }

  // good, a multi-page file, a damaged one, one whose name collides with good's once subfolders
  // are not kept, and one whose name is not UTF-8.
  void WriteMixedInputs() {
    ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/good.tif"), 1));
    ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/multi.tif"), 3));
    ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/sub/good.tif"), 1));
    ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/odd\xFF.tif"), 1));
    testing::WriteBytes(dir.File("in/damaged.tif"), std::string("II*\0\xF0\xFF\0\0garbage", 15));
  }

  testing::ProgramResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-i", "in", "-o", "out", "--no-subfolders"});
    return testing::RunProgram(PICTORIX_BINARY, arguments, dir.Path());
  }

  testing::TempDir dir;
};

TEST_F(RunReportTest, AMixedRunReadsBackAsTheFilesOnDisk) {
  WriteMixedInputs();
  const testing::ProgramResult result = Run({"--report=report.jsonl"});
  ASSERT_EQ(result.exitCode, 2);
  const std::vector<QJsonObject> lines = ReadReport(dir.File("report.jsonl"));
  ASSERT_EQ(lines.size(), 6u);

  // By input: the run walks the list in its own order, which decides which of the two files
  // named "good" comes first and keeps the name.
  std::map<std::string, QJsonObject> byInput;
  std::vector<std::string> order;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    order.push_back(PathOf(lines[i]["input"], lines[i]["input_base64"]));
    byInput[order.back()] = lines[i];
  }
  const bool subFirst = std::find(order.begin(), order.end(), dir.File("in/sub/good.tif")) <
                        std::find(order.begin(), order.end(), dir.File("in/good.tif"));
  const std::string first = dir.File(subFirst ? "in/sub/good.tif" : "in/good.tif");
  const std::string second = dir.File(subFirst ? "in/good.tif" : "in/sub/good.tif");
  const struct {
    std::string input;
    const char* status;
    size_t outputs;
    std::string reason;  // a part of the reason; empty when there must be none
  } expected[] = {
      {dir.File("in/damaged.tif"), "failed", 0, "TIFF"},
      {first, "converted", 1, ""},
      {dir.File("in/multi.tif"), "converted", 3, ""},
      {dir.File("in/odd\xFF.tif"), "converted", 1, ""},
      {second, "failed", 0, "name already written by " + first},
  };
  for (const auto& want : expected) {
    SCOPED_TRACE(want.input);
    ASSERT_TRUE(byInput.contains(want.input));
    const QJsonObject& line = byInput[want.input];
    EXPECT_EQ(line["status"].toString().toStdString(), want.status);
    if (want.reason.empty()) {
      EXPECT_TRUE(line["reason"].isNull());
    } else {
      EXPECT_NE(line["reason"].toString().toStdString().find(want.reason), std::string::npos);
    }
    const std::vector<std::string> outputs = Outputs(line);
    EXPECT_EQ(outputs.size(), want.outputs);
    EXPECT_EQ(line["pages"].toInteger(), static_cast<qint64>(want.outputs));
    int64_t written = 0;
    for (const std::string& output : outputs) {
      EXPECT_TRUE(output.starts_with(dir.File("out/"))) << output;
      written += SizeOf(output);
    }
    EXPECT_EQ(line["bytes_written"].toInteger(), written);
    EXPECT_EQ(line["bytes_read"].toInteger(), SizeOf(want.input));
    EXPECT_GE(line["ms"].toInteger(), 0);
  }
  // The name that is not UTF-8 is still text, with its exact bytes beside it.
  EXPECT_TRUE(byInput[dir.File("in/odd\xFF.tif")]["input"].toString().contains(QChar(0xFFFD)));
  EXPECT_FALSE(byInput[first].contains("input_base64"));

  // Every file written is in the report, and nothing else is in the output folder.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.File("out"))) ++files;
  EXPECT_EQ(files, 5u);
  EXPECT_EQ(lines[5], (QJsonObject{{"summary", true},
                                   {"files", 5},
                                   {"converted", 3},
                                   {"failed", 2},
                                   {"skipped", 0},
                                   {"exit_status", 2}}));
}

TEST_F(RunReportTest, ADashPutsTheReportAloneOnStandardOutput) {
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/good.tif"), 1));
  const testing::ProgramResult result = Run({"--report=-"});
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(result.lines.size(), 2u) << result.out;
  EXPECT_NE(result.lines[0].find("\"status\": \"converted\""), std::string::npos);
  EXPECT_EQ(result.lines[1],
            R"({"summary": true, "files": 1, "converted": 1, "failed": 0, "skipped": 0, )"
            R"("exit_status": 0})");
  // The usual lines are still there for a person, on standard error.
  EXPECT_EQ(result.errorLines.back(), "Files converted: 1 of 1");
}

TEST_F(RunReportTest, AnInterruptedRunLeavesAValidReportAndResumesWithSkip) {
  // The slow file must come second in the run's walk, so that the first one is finished.
  const bool aFirst = WalkingBucket(dir.File("in/a.tif")) < WalkingBucket(dir.File("in/b.tif"));
  const std::string fast = aFirst ? "a" : "b";
  const std::string slow = aFirst ? "b" : "a";
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/" + fast + ".tif"), 1));
  ASSERT_TRUE(testing::WriteTestTiff(dir.File("in/" + slow + ".tif"), 2));
  // The helper given the slow file stops answering, as a decoder caught in a loop would.
  setenv("PICTORIX_TEST_HELPER_SLEEP", (slow + ".tif").c_str(), 1);
  const pid_t run = fork();
  if (run == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
    if (chdir(dir.Path().c_str()) != 0) _exit(127);
    std::signal(SIGINT, SIG_DFL);
    execl(PICTORIX_BINARY, PICTORIX_BINARY, "-i", "in", "-o", "out", "--jobs=2", "--file-timeout=0",
          "--existing=skip", "--report=report.jsonl", nullptr);
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (testing::ReadBytes(dir.File("report.jsonl")).find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(run, SIGINT);
  int status = 0;
  waitpid(run, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  unsetenv("PICTORIX_TEST_HELPER_SLEEP");

  const std::vector<QJsonObject> lines = ReadReport(dir.File("report.jsonl"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front()["input"].toString().toStdString(), dir.File("in/" + fast + ".tif"));
  EXPECT_EQ(lines.front()["status"].toString(), "converted");
  EXPECT_EQ(lines.back()["exit_status"].toInt(), 130);

  const testing::ProgramResult resumed = Run({"--existing=skip", "--report=report.jsonl"});
  EXPECT_EQ(resumed.exitCode, 0);
  EXPECT_EQ(std::vector<std::string>(resumed.lines.end() - 3, resumed.lines.end()),
            (std::vector<std::string>{"Conversion complete", "Files converted: 1 of 2",
                                      "Files skipped: 1"}));
  const std::vector<QJsonObject> after = ReadReport(dir.File("report.jsonl"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0]["status"].toString(), "skipped");
  EXPECT_EQ(after[1]["status"].toString(), "converted");
  EXPECT_EQ(Outputs(after[1]).size(), 2u);
}

TEST_F(RunReportTest, ADryRunWritesNothingAndNamesWhatTheRunThenWrites) {
  for (const char* existing : {"overwrite", "rename", "skip"}) {
    SCOPED_TRACE(existing);
    fs::remove_all(dir.File("in"));
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("in/sub"));
    fs::create_directories(dir.File("out"));
    WriteMixedInputs();
    testing::WriteBytes(dir.File("out/good.jpg"), "mine");
    testing::WriteBytes(dir.File("out/multi[2].jpg"), "mine");
    testing::SetModificationTime(dir.File("out/good.jpg"), 2000000000);
    const std::string option = std::string("--existing=") + existing;
    const testing::FileTree before = testing::ReadTree(dir.File("out"), 2000000000);

    const testing::ProgramResult plan = Run({option, "--dry-run", "--report=plan.jsonl"});
    EXPECT_EQ(testing::ReadTree(dir.File("out"), 2000000000), before);
    const testing::ProgramResult real = Run({option, "--report=real.jsonl"});
    EXPECT_EQ(plan.exitCode, real.exitCode);
    // The same closing lines; the plan stands where the real run says "Converting...".
    EXPECT_EQ(std::vector<std::string>(plan.lines.end() - 2, plan.lines.end()),
              std::vector<std::string>(real.lines.end() - 2, real.lines.end()));

    const std::vector<QJsonObject> planned = ReadReport(dir.File("plan.jsonl"));
    const std::vector<QJsonObject> written = ReadReport(dir.File("real.jsonl"));
    ASSERT_EQ(planned.size(), written.size());
    for (size_t i = 0; i + 1 < planned.size(); ++i) {
      // The damaged file has directories to count but no pixels: only decoding tells.
      if (planned[i]["input"].toString().endsWith("damaged.tif")) continue;
      EXPECT_EQ(planned[i]["input"], written[i]["input"]);
      EXPECT_EQ(planned[i]["status"], written[i]["status"]) << i;
      EXPECT_EQ(Outputs(planned[i]), Outputs(written[i])) << i;
      EXPECT_TRUE(planned[i]["dry_run"].toBool());
    }
  }
}

TEST_F(RunReportTest, ThePlanSaysWhatEachNameMeets) {
  WriteMixedInputs();
  testing::WriteBytes(dir.File("out/good.jpg"), "mine");
  const testing::ProgramResult plan = Run({"--dry-run"});
  const auto said = [&](const std::string& line) {
    return std::find(plan.lines.begin(), plan.lines.end(), line) != plan.lines.end();
  };
  const std::string in = dir.File("in/");
  const std::string out = dir.File("out/");
  EXPECT_TRUE(said(in + "multi.tif -> " + out + "multi[3].jpg"));
  // Whichever of the two "good" files the walk meets second collides with the first.
  const bool subFirst = said(in + "good.tif fails: name already written by " + in + "sub/good.tif");
  const std::string first = in + (subFirst ? "sub/good.tif" : "good.tif");
  const std::string second = in + (subFirst ? "good.tif" : "sub/good.tif");
  EXPECT_TRUE(said(second + " -> " + out + "good.jpg (collides with the output of " + first + ")"));
  EXPECT_TRUE(said(second + " fails: name already written by " + first));
  EXPECT_TRUE(said(first + " -> " + out + "good.jpg (replaces an existing file)"));
  EXPECT_EQ(plan.exitCode, 2);
  EXPECT_EQ(testing::ReadBytes(dir.File("out/good.jpg")), "mine");
}

TEST(JsonReportTest, TextsAreJsonWhateverTheirBytes) {
  const struct {
    std::string text;
    std::string json;
    bool valid;
  } cases[] = {
      {"plain", "\"plain\"", true},
      {"quote \" back \\ tab \t", R"("quote \" back \\ tab \u0009")", true},
      {"B\xC3\xBC"
       "cher \xE6\x97\xA5",
       "\"B\xC3\xBC"
       "cher \xE6\x97\xA5\"",
       true},
      {"odd\xFF", "\"odd\xEF\xBF\xBD\"", false},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\"", false},
      {"cut \xE6\x97", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.text), c.json) << c.text;
    EXPECT_EQ(IsWellFormedUtf8(c.text), c.valid) << c.text;
  }
  EXPECT_EQ(Base64("odd\xFF"), "b2Rk/w==");
  EXPECT_EQ(Base64("ab"), "YWI=");
  EXPECT_EQ(Base64("abc"), "YWJj");
}

}  // namespace
}  // namespace pictorix
