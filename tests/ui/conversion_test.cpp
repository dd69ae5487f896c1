#include <FreeImage.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "engine/image_library.h"
#include "support/tiff_fixture.h"
#include "ui/main/conversion_window.h"
#include "ui/main/message_boxes.h"
#include "ui/main/progress_text.h"
#include "ui/main/window_commands.h"
#include "ui/preferences/preferences_window.h"
#include "window_fixture.h"

namespace pictorix {
namespace {

using testing::WindowTest;

TEST(ProgressText, DurationsNamesAndTimeLeft) {
  const std::pair<int64_t, const char*> durations[] = {
      {-5, "00:00:00"},      {999, "00:00:00"},         {59999, "00:00:59"},
      {3723000, "01:02:03"}, {90000000, "1d:01:00:00"}, {86399999, "23:59:59"}};
  for (const auto& [ms, text] : durations) EXPECT_EQ(FormatDuration(ms), text) << ms;

  const QString path(120, 'p');
  const QString shortened = ShortenMiddle(path.left(60) + QString(60, 'q'), 40);
  EXPECT_EQ(shortened, QString(18, 'p') + "..." + QString(18, 'q'));
  EXPECT_EQ(ShortenMiddle("short", 40), "short");
  EXPECT_EQ(ShortenMiddle("", 2), "");

  // First file took 2.5 s of ten, the second in hand: 2 500 ms x 9 left.
  EXPECT_EQ(FormatDuration(RemainingMs(2500, 1, 10)), "00:00:22");
  // Two helpers finished four files in 2 s: 0.5 s a file for the six left.
  EXPECT_EQ(RemainingMs(2000, 4, 10), 3000);
  EXPECT_EQ(RemainingMs(5000, 0, 10), 0);
}

TEST(ProgressText, TheTimeTheStopQuestionWasOpenIsNoWork) {
  WorkingTime worked;
  worked.Start(1000);
  EXPECT_EQ(FormatDuration(RemainingMs(worked.WorkedMs(3000), 1, 10)), "00:00:18");
  // The question stays open a minute and a half while the second file is in hand.
  worked.Hold(4000);
  EXPECT_EQ(worked.WorkedMs(60000), 3000);
  worked.Hold(70000);  // a second hold inside the first changes nothing
  worked.Release(94000);
  worked.Release(99000);
  // The second file ends 1 s after the answer: 4 s of work for two files, not 95 s.
  EXPECT_EQ(worked.WorkedMs(95000), 4000);
  EXPECT_EQ(FormatDuration(RemainingMs(worked.WorkedMs(95000), 2, 10)), "00:00:16");
  // A restarted run forgets the old holds.
  worked.Start(200000);
  EXPECT_EQ(worked.WorkedMs(201000), 1000);
}

class ConversionTest : public WindowTest {
 protected:
  ConversionTest() {
    InitialiseImageLibraries();
    ConversionWindow::helperProgram = PICTORIX_BINARY;
    std::filesystem::create_directories(dir.File("out"));
    previous = SetBoxAnswerer([this](QWidget*, BoxKind kind, const QString&, const QString& text) {
      boxes.push_back({kind, text});
      return answer;
    });
  }
  ~ConversionTest() override { SetBoxAnswerer(previous); }

  // Adds `count` small TIFFs (and the named broken ones) to the list of an opened window.
  void AddFiles(MainWindow& w, int count, std::vector<std::string> broken = {}) {
    for (int i = 0; i < count; ++i) {
      const std::string path = dir.File("in" + std::to_string(i) + ".tif");
      ASSERT_TRUE(testing::WriteTestTiff(path, 1));
      AddInputFile({inputs, state, settings, &w}, path);
    }
    for (const std::string& name : broken) {
      std::ofstream(dir.File(name)) << "II*\0 this is no picture";
      AddInputFile({inputs, state, settings, &w}, dir.File(name));
    }
  }

  void ChooseOutputFolder(MainWindow& w, const std::string& folder) {
    w.ShowOutputFolders({{folder}, 0});
  }

  struct Box {
    BoxKind kind;
    QString text;
  };
  std::vector<Box> boxes;
  bool answer = false;
  BoxAnswerer previous;
};

TEST_F(ConversionTest, EachCheckWarnsAndStartsNothing) {
  MainWindow& w = Open();
  StartConversion(w);  // empty list and empty folder: only the list is named
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, BoxKind::Warning);
  EXPECT_EQ(boxes[0].text, "No input file(s) found. Please, add valid file(s) and try again!");
  EXPECT_EQ(w.StatusText(), "Conversion stopped");

  AddFiles(w, 1);
  struct Case {
    std::function<void()> arrange;
    QString message;
  };
  const std::string missing = dir.File("missing");
  const Case cases[] = {
      {[&] {
         w.ShowOutputFolders({{""}, 0});
       },
       "The output folder's field is empty. Please, select existed output folder and try again!"},
      {[&] { ChooseOutputFolder(w, missing); },
       QString::fromStdString("The following output folder is invalid or doesn't exist:\r\n" +
                              missing + "/\r\n\r\nPlease, correct the output path and try again!")},
      {[&] {
         ChooseOutputFolder(w, dir.File("out"));  // no trailing slash: accepted
         settings.doImageResize = 1;
         settings.imageWidth = 0;
       },
       "Invalid resize width value!"},
      {[&] {
         settings.imageWidth = 50;
         settings.imageHeight = 0;
       },
       "Invalid resize height value!"},
      {[&] {
         settings.doImageResize = 0;
         settings.doWatermark = 2;
         settings.image = "";
       },
       "Selected watermark image is invalid/empty!"},
      {[&] { settings.image = missing; },
       QString::fromStdString("Unable to load selected file as a watermark image: " + missing)},
  };
  for (const Case& c : cases) {
    boxes.clear();
    c.arrange();
    StartConversion(w);
    ASSERT_EQ(boxes.size(), 1u) << c.message;
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
    EXPECT_FALSE(w.busy);
  }
}

TEST_F(ConversionTest, TimeTextOnlyAboveFourFiles) {
  MainWindow& w = Open();
  AddFiles(w, 3);
  {
    ConversionWindow few(w);
    EXPECT_FALSE(few.TimeText()->isVisibleTo(&few));
    EXPECT_EQ(few.Bar()->geometry(), QRect(10, 50, 280, 20));
    EXPECT_EQ(few.Bar()->maximum(), 4);
  }
  AddFiles(w, 5);  // names in0..in4: two more
  ConversionWindow many(w);
  EXPECT_TRUE(many.TimeText()->isVisibleTo(&many));
  EXPECT_EQ(many.TimeText()->text(), "Time Remaining: Unknown");
  EXPECT_EQ(many.Bar()->geometry(), QRect(10, 60, 280, 20));
  EXPECT_FALSE(many.OkButton()->isEnabled());
}

TEST_F(ConversionTest, TheTimeLeftFollowsTheFilesFinishedBeforeTheOneInHand) {
  MainWindow& w = Open();
  AddFiles(w, 10);
  ConversionWindow window(w);
  // The first file in hand: nothing finished, nothing to go by.
  window.ShowProgress({1, "in0.tif", 0}, 0);
  EXPECT_EQ(window.TimeText()->text(), "Time Remaining: Unknown");
  // The second in hand after 2.5 s: one file took 2.5 s, nine are still to do.
  window.ShowProgress({2, "in1.tif", 2500}, 2500);
  EXPECT_EQ(window.TimeText()->text(), "Time Remaining: 00:00:22");
  // The sixth in hand after 10 s of work: five files at 2 s each, five still to do.
  window.ShowProgress({6, "in5.tif", 1000}, 10000);
  EXPECT_EQ(window.TimeText()->text(), "Time Remaining: 00:00:10");
}

// Runs the conversion; `during` is called on the progress window while the worker runs, and
// the window is read when the run ended, before OK is pressed.
struct Outcome {
  QString title, fileText, timeText, failures;
  bool detailsOffered = false;
};

Outcome Convert(MainWindow& w, const std::function<void(ConversionWindow&)>& during) {
  Outcome outcome;
  StartConversion(w);
  // The command returned with the progress window open, and no window blocks the main window:
  // its close box still reaches it.
  const QPointer window = qobject_cast<ConversionWindow*>(w.WorkWindow());
  if (window == nullptr) {
    ADD_FAILURE() << "no progress window";
    return outcome;
  }
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(w.busy);
  if (window->WorkRunning()) during(*window);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window && window->OkButton()->isEnabled(); }, 60000));
  if (window == nullptr) return outcome;
  outcome = {window->windowTitle(), window->FileText()->text(), window->TimeText()->text(),
             window->FailureList()->toPlainText(), window->DetailsButton()->isVisibleTo(window)};
  window->OkButton()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.busy; }));
  return outcome;
}

TEST_F(ConversionTest, ARunConvertsInHelpersAndNamesTheFilesThatFailed) {
  MainWindow& w = Open();
  AddFiles(w, 4, {"broken.tif"});
  ChooseOutputFolder(w, dir.File("out"));
  answer = false;  // asked to stop, the user says No: the run goes on to the end
  const Outcome outcome = Convert(w, [](ConversionWindow& window) { window.close(); });

  EXPECT_EQ(outcome.title, "Conversion complete (5/5)");
  EXPECT_EQ(outcome.fileText, "Files converted: 4 of 5");
  EXPECT_EQ(outcome.timeText, "Time Remaining: 00:00:00");
  EXPECT_TRUE(outcome.detailsOffered);
  // The file and why it failed, one line each.
  EXPECT_EQ(outcome.failures.toStdString().rfind(dir.File("broken.tif") + ": ", 0), 0u)
      << outcome.failures.toStdString();
  EXPECT_EQ(outcome.failures.count('\n'), 1);
  EXPECT_GT(outcome.failures.size(), static_cast<qsizetype>(dir.File("broken.tif").size() + 3));
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "Do you want to break the conversion?");
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::filesystem::exists(dir.File("out/in" + std::to_string(i) + ".jpg"))) << i;
  }
  EXPECT_EQ(w.StatusText(), "Conversion complete");
  EXPECT_FALSE(w.busy);
  EXPECT_EQ(settings.recentOutFolders.substr(0, dir.File("out/").size()), dir.File("out/"));
}

TEST_F(ConversionTest, StopAnsweredYesEndsAfterTheFileInHand) {
  MainWindow& w = Open();
  AddFiles(w, 40);
  ChooseOutputFolder(w, dir.File("out"));
  answer = true;
  const Outcome outcome = Convert(w, [](ConversionWindow& window) { window.close(); });
  EXPECT_EQ(outcome.fileText, "Conversion stopped");
  ASSERT_TRUE(outcome.title.startsWith("Conversion stopped (")) << outcome.title.toStdString();
  const int stoppedAt = outcome.title.mid(20).section('/', 0, 0).toInt();
  EXPECT_LT(stoppedAt, 40);
  EXPECT_EQ(w.Progress().ConvertedTotal(), stoppedAt);
  EXPECT_EQ(w.StatusText(), "Conversion stopped");
  EXPECT_FALSE(outcome.detailsOffered);
  // No estimate from before the stop stays behind.
  EXPECT_EQ(outcome.timeText, "");
}

TEST_F(ConversionTest, ClosingTheMainWindowDuringARunAsksThenStopsAndCloses) {
  MainWindow& w = Open();
  AddFiles(w, 40);
  ChooseOutputFolder(w, dir.File("out"));
  StartConversion(w);
  ASSERT_NE(w.WorkWindow(), nullptr);
  // No: the run goes on and the window stays.
  answer = false;
  w.close();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Do you want to break the conversion?");
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.WorkWindow()->WorkRunning());
  EXPECT_FALSE(w.WorkWindow()->Stopped());
  // Yes: the files in hand end, and then the window closes without waiting for OK.
  answer = true;
  w.close();
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 60000));
  EXPECT_LT(w.Progress().ConvertedTotal(), 40);
  EXPECT_FALSE(w.busy);

  // After a run, while the result is still shown, the close box closes without a question.
  w.show();
  w.closeAfterWork = false;
  StartConversion(w);
  auto* window = qobject_cast<ConversionWindow*>(w.WorkWindow());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->OkButton()->isEnabled(); }, 60000));
  boxes.clear();
  w.close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ConversionTest, TheProgressWindowKeepsTheKeyboardAndReturnPressesOk) {
  MainWindow& w = Open();
  AddFiles(w, 3);
  ChooseOutputFolder(w, dir.File("out"));
  StartConversion(w);
  const QPointer window = qobject_cast<ConversionWindow*>(w.WorkWindow());
  ASSERT_NE(window, nullptr);
  // A click on the main window during the run makes it active for a moment.
  w.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window && window->OkButton()->isEnabled(); }, 60000));
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.busy; }));
  EXPECT_TRUE(window.isNull() || !window->isVisible());
}

TEST_F(ConversionTest, WhatThePreferencesConfirmShapesTheNextRunAndTheSavedFile) {
  MainWindow& w = Open();
  AddFiles(w, 1);
  {
    PreferencesWindow preferences(w);
    auto field = [&](const char* group, const char* key) {
      return preferences.Row(group, key)->Find<QLineEdit>();
    };
    preferences.Row("Transform", "Do Image Resize")->Find<QCheckBox>()->setChecked(true);
    preferences.Row("Transform", "Keep Aspect Ratio")->Find<QCheckBox>()->setChecked(false);
    field("Transform", "Image Width")->setText("12");
    field("Transform", "Image Height")->setText("5");
    field("Advanced", "Filename Mask")->setText("%filename%_small.%ext%");
    preferences.OkButton()->click();
  }
  ChooseOutputFolder(w, dir.File("out"));
  Convert(w, [](ConversionWindow&) {});
  const std::string output = dir.File("out/in0_small.jpg");
  FIBITMAP* image = FreeImage_Load(FIF_JPEG, output.c_str(), 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(image), 12u);
  EXPECT_EQ(FreeImage_GetHeight(image), 5u);
  FreeImage_Unload(image);
  std::ifstream saved(settings.configPath);
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Filename Mask = %filename%_small.%ext%\r\n"), std::string::npos);
  EXPECT_NE(text.find("Image Width = 12\r\n"), std::string::npos);
}

TEST_F(ConversionTest, ConvertingIntoTheInputFolderFollowsTheExistingOutputsRow) {
  MainWindow& w = Open();
  AddFiles(w, 1);
  testing::WriteBytes(dir.File("in0.jpg"), "made by hand");
  const auto choose = [&](int entry) {
    PreferencesWindow preferences(w);
    preferences.Row("Advanced", "Existing Outputs")->Find<QComboBox>()->setCurrentIndex(entry);
    preferences.OkButton()->click();
  };
  ChooseOutputFolder(w, dir.Path());
  choose(kExistingRename);
  EXPECT_EQ(Convert(w, [](ConversionWindow&) {}).fileText, "Files converted: 1 of 1");
  EXPECT_EQ(testing::ReadBytes(dir.File("in0.jpg")), "made by hand");
  EXPECT_TRUE(std::filesystem::exists(dir.File("in0 (2).jpg")));

  choose(kExistingSkip);
  EXPECT_EQ(Convert(w, [](ConversionWindow&) {}).fileText,
            "Files converted: 0 of 1; Files skipped: 1");
  EXPECT_EQ(testing::ReadBytes(dir.File("in0.jpg")), "made by hand");
}

}  // namespace
}  // namespace pictorix
