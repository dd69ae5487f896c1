// The update check as the window runs it: on request (command 23) and on the schedule at
// start-up. The fetch runs on a pool thread so that the window keeps painting and answering
// for the up to ten seconds a silent server takes; the answer comes back as a box. The check
// lives no longer than the window: closing it stops the fetch, so quitting never waits for it.
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <stop_token>

#include "i18n/text_format.h"
#include "net/update_check.h"
#include "platform/maker_info.h"
#include "ui/main/main_window.h"
#include "ui/main/message_boxes.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"

namespace pictorix {

namespace {

constexpr const char* kCheckWatcherName = "updateCheck";

void ShowUpdateAnswer(MainWindow& window, UpdateAnswer answer) {
  const LanguageTable& language = window.Context().language;
  switch (answer) {
    case UpdateAnswer::ConnectionProblem:
      ShowBox(&window, BoxKind::Error, UiText(language, "Msg", "Error"),
              UiText(language, "Msg", "Internet connection problems"));
      break;
    case UpdateAnswer::NoUpdate:
      ShowBox(&window, BoxKind::Information, UiText(language, "Msg", "No Update"),
              UiText(language, "Msg", "No Update Text"));
      break;
    case UpdateAnswer::NewUpdate:
      ShowBox(&window, BoxKind::Question, UiText(language, "Msg", "New Update"),
              UiText(language, "Msg", "New Update Text"), [](bool yes) {
                if (!yes) return;
                QDesktopServices::openUrl(
                    QUrl(QString::fromUtf8(kMakerProductPage.data(), kMakerProductPage.size())));
              });
      break;
  }
}

}  // namespace

void CheckForUpdatesCommand(MainWindow& window, std::chrono::milliseconds waitLimit) {
  // A second request while one check is under way would only show the same answer twice.
  if (window.findChild<QObject*>(kCheckWatcherName, Qt::FindDirectChildrenOnly) != nullptr) return;
  const std::string url = UpdateInfoUrl();
  // The box can only say "Internet connection problems!"; whoever set the address learns here
  // why it was not even tried.
  if (const std::string reason = UnsupportedUrlReason(url); !reason.empty()) {
    std::fprintf(stderr, "pictorix: %s\n", reason.c_str());
  }
  // The answer may take up to the wait limit: the status bar says why nothing seems to happen.
  const QString checking = UiText(window.Context().language, "General", "Checking for updates");
  const QString before = window.StatusText();
  window.SetStatusText(checking);
  auto* watcher = new QFutureWatcher<std::string>(&window);
  watcher->setObjectName(kCheckWatcherName);
  // The watcher goes with the window, and the fetch with the watcher.
  std::stop_source stop;
  QObject::connect(watcher, &QObject::destroyed, [stop]() mutable { stop.request_stop(); });
  QObject::connect(watcher, &QFutureWatcherBase::finished, &window,
                   [&window, watcher, checking, before] {
                     // Unless something else has been reported meanwhile, the status bar says what
                     // it said.
                     if (window.StatusText() == checking) window.SetStatusText(before);
                     const std::string versionText = watcher->result();
                     // Unnamed before the box opens, so that a request from the box's own loop
                     // starts anew.
                     watcher->setObjectName(QString());
                     watcher->deleteLater();
                     // A window closed in the meantime waits for no answer.
                     if (!window.isVisible()) return;
                     ShowUpdateAnswer(window, JudgeVersionText(versionText, ProgramVersion));
                   });
  watcher->setFuture(QtConcurrent::run(
      [url, agent = TitleWithVersion(ProductTitle, ProgramVersion), waitLimit,
       token = stop.get_token()] { return FetchVersionText(url, agent, waitLimit, token); }));
}

void ScheduledUpdateCheck(MainWindow& window) {
  Settings& settings = window.Context().settings;
  const int32_t now = CurrentLocalDate();
  if (!ScheduledCheckDue(settings.updateRange, settings.updateDate, now)) return;
  const LanguageTable& language = window.Context().language;
  // Whatever the answer, the question waits for the next interval.
  settings.updateDate = now;
  ShowBox(&window, BoxKind::Question, UiText(language, "Msg", "Check for Updates"),
          UiText(language, "Msg", "Ask check for updates"), [&window](bool yes) {
            if (yes) CheckForUpdatesCommand(window);
          });
}

}  // namespace pictorix
