// The update check, the converter search and the uninstall prompt as a person meets them: the
// boxes they show and the addresses they hand to the browser.
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <cstdlib>

#include "support/local_http_server.h"
#include "ui/main/converter_search.h"
#include "ui/main/message_boxes.h"
#include "ui/main/screenshot_mode.h"
#include "ui/main/uninstall_prompt.h"
#include "ui/main/window_commands.h"
#include "window_fixture.h"

namespace pictorix {

// Takes the addresses the program would open, instead of the browser.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  // The slot is named by a string, so "Open" must stay declared under public slots or the handler
  // is never called.
  OpenedUrls() {
    for (const char* scheme : {"http", "https", "mailto"}) {
      QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
  }
  // The handlers are removed so later tests do not call a destroyed object.
  ~OpenedUrls() override {
    for (const char* scheme : {"http", "https", "mailto"})
      QDesktopServices::unsetUrlHandler(scheme);
  }
  QStringList urls;

 public slots:
  void Open(const QUrl& url) { urls << url.toString(); }
};

namespace {

struct Box {
  BoxKind kind;
  QString title;
  QString text;
};

// Records every box and answers questions with `yes`.
class BoxRecorder {
 public:
  // The lambda holds `this`, so the recorder must stay where it was built while its answerer is in
  // place; the answerer it replaced comes back in the destructor.
  explicit BoxRecorder(bool yes) {
    previous_ = SetBoxAnswerer(
        [this, yes](QWidget*, BoxKind kind, const QString& title, const QString& text) {
          boxes.push_back({kind, title, text});
          return yes;
        });
  }
  ~BoxRecorder() { SetBoxAnswerer(previous_); }
  std::vector<Box> boxes;

 private:
  BoxAnswerer previous_;
};

class WebWindowsTest : public testing::WindowTest {};

// The served body is trimmed and read as a version number: 311 counts as newer and brings a
// question, 310 does not, and a body that is not a number brings an error.
TEST_F(WebWindowsTest, UpdateCheckAnswersWithTheBoxForTheServedVersion) {
  const std::string headers = "HTTP/1.0 200 OK\r\n\r\n";
  const struct {
    std::string response;
    BoxKind kind;
    const char* title;
    bool opensProductPage;
  } cases[] = {
      {headers + " 311 \r\n", BoxKind::Question, "New Update", true},
      {headers + "310", BoxKind::Information, "No Update", false},
      {headers + "abc", BoxKind::Error, "Error", false},
  };
  MainWindow& w = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const testing::LocalHttpServer server(c.response);
    // The check reads its address from this variable, so each case points it at its own server.
    setenv("PICTORIX_UPDATE_URL", server.Url().c_str(), 1);
    BoxRecorder recorder(/*yes=*/true);
    const OpenedUrls opened;
    // Nothing is answered yet when the command returns, because the fetch finishes through the
    // event loop.
    CheckForUpdatesCommand(w);
    // The answer arrives through the event loop: the window was never blocked by the fetch, and
    // the status bar says what is going on meanwhile.
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(w.StatusText(), "Checking for a new version...");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.boxes.empty(); }, 10000));
    EXPECT_EQ(w.StatusText(), "Ready");
    unsetenv("PICTORIX_UPDATE_URL");
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].kind, c.kind);
    EXPECT_EQ(recorder.boxes[0].title, c.title);
    EXPECT_EQ(opened.urls.size(), c.opensProductPage ? 1 : 0);
    if (c.opensProductPage) {
      EXPECT_EQ(opened.urls[0], "https://www.veltrano.example/pictorix/");
      // The request must begin with this exact request line.
      EXPECT_EQ(server.Requests().at(0).find("GET /files/rastelin.dat HTTP/1.0\r\n"), 0u);
    }
  }
}

// Dates are in seconds. With range 0, a check is due after a day: 25 hours asks and 23 hours does
// not. Range 5 never asks, even after 400 days.
TEST_F(WebWindowsTest, ScheduledCheckAsksOnlyWhenDueAndMovesTheDateEitherWay) {
  MainWindow& w = Open();
  const struct {
    int32_t range;
    int32_t age;
    bool asks;
  } cases[] = {{0, 25 * 3600, true}, {0, 23 * 3600, false}, {5, 400 * 86400, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "range " << c.range << ", age " << c.age);
    settings.updateRange = c.range;
    const int32_t before = CurrentLocalDate() - c.age;
    settings.updateDate = before;
    BoxRecorder recorder(/*yes=*/false);
    ScheduledUpdateCheck(w);
    ASSERT_EQ(recorder.boxes.size(), c.asks ? 1u : 0u);
    if (c.asks) {
      EXPECT_EQ(recorder.boxes[0].title, "Check for Updates");
      EXPECT_EQ(recorder.boxes[0].text, "Do you want to check for updates?");
      // "No" still waits for the next interval.
      EXPECT_GE(settings.updateDate, before + c.age);
    } else {
      EXPECT_EQ(settings.updateDate, before);
    }
  }
}

// The first case shows that the source extension loses its dots and the '!' while the target keeps
// its case; "..." leaves nothing, so it counts as empty.
TEST_F(WebWindowsTest, ConverterSearchOpensTheCataloguePageOrWarnsAboutEmptyFields) {
  MainWindow& w = Open();
  const struct {
    const char* from;
    const char* to;
    const char* url;  // null: the warning, the window stays
  } cases[] = {
      {".tif!", "JPG", "https://www.veltrano.example/find/tif-JPG/"},
      {"...", "JPG", nullptr},
      {"tif", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    ConverterSearchWindow search(w);
    search.show();
    BoxRecorder recorder(/*yes=*/true);
    const OpenedUrls opened;
    QTest::keyClicks(search.FromField(), c.from);
    QTest::keyClicks(search.ToField(), c.to);
    // Return in the second field sends the form.
    QTest::keyClick(search.ToField(), Qt::Key_Return);
    if (c.url != nullptr) {
      EXPECT_EQ(opened.urls, QStringList{c.url});
      EXPECT_TRUE(recorder.boxes.empty());
      EXPECT_FALSE(search.isVisible());
      EXPECT_EQ(search.result(), QDialog::Accepted);
    } else {
      EXPECT_TRUE(opened.urls.isEmpty());
      ASSERT_EQ(recorder.boxes.size(), 1u);
      EXPECT_EQ(recorder.boxes[0].kind, BoxKind::Warning);
      EXPECT_EQ(recorder.boxes[0].text, "Please, fill all required fields and try again!");
      EXPECT_TRUE(search.isVisible());
    }
  }
}

TEST_F(WebWindowsTest, UninstallPromptOpensTheUninstallPageOnlyWhenTicked) {
  // The three endings are: Next with the box ticked as it opens, unticking the box and then Next,
  // and Escape.
  const std::function<void(UninstallPrompt&)> endings[] = {
      [](UninstallPrompt& prompt) { QTest::mouseClick(prompt.NextButton(), Qt::LeftButton); },
      [](UninstallPrompt& prompt) {
        QTest::mouseClick(prompt.VisitBox(), Qt::LeftButton);
        QTest::mouseClick(prompt.NextButton(), Qt::LeftButton);
      },
      [](UninstallPrompt& prompt) { QTest::keyClick(&prompt, Qt::Key_Escape); },
  };
  const QStringList expected[] = {{"https://www.veltrano.example/uninstall/pictorix/"}, {}, {}};
  for (size_t i = 0; i < std::size(endings); ++i) {
    SCOPED_TRACE(i);
    UninstallPrompt prompt(language);
    prompt.show();
    // The prompt runs alone: its title bar shows the program's own icon.
    EXPECT_FALSE(prompt.windowIcon().pixmap(32).isNull());
    const OpenedUrls opened;
    // The box starts ticked, so clicking it in the second ending unticks it.
    EXPECT_TRUE(prompt.VisitBox()->isChecked());
    endings[i](prompt);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_EQ(opened.urls, expected[i]);
  }
}

TEST(ThumbnailSize, IsWideAs180AndKeepsTheProportionsRounded) {
  // The height is the source height times 180 over the source width, rounded: 372*180/526 = 127.3
  // gives 127, and 334*180/514 = 116.96 gives 117.
  EXPECT_EQ(ThumbnailSize({526, 372}), QSize(180, 127));
  EXPECT_EQ(ThumbnailSize({514, 334}), QSize(180, 117));
  EXPECT_EQ(ThumbnailSize({360, 240}), QSize(180, 120));
}

}  // namespace
}  // namespace pictorix

#include "web_windows_test.moc"
