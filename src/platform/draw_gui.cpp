#include "platform/draw_gui.h"

#include <QGuiApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace pictorix {
namespace {

QtMessageHandler previousHandler = nullptr;

// Qt's own warnings ("XDG_RUNTIME_DIR not set" and the like) say nothing a console user can act
// on; only its critical and fatal messages reach stderr.
void ConsoleMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type != QtCriticalMsg && type != QtFatalMsg) return;
  if (previousHandler != nullptr) {
    previousHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace

GuiApplicationHold HoldGuiApplication() {
  static std::mutex mutex;
  static std::weak_ptr<QGuiApplication> started;
  std::lock_guard guard(mutex);

  if (GuiApplicationHold held = started.lock()) return held;
  if (QCoreApplication* existing = QCoreApplication::instance()) {
    if (qobject_cast<QGuiApplication*>(existing) == nullptr) return nullptr;
    // Someone else's application: refer to it, never end it.
    return GuiApplicationHold(existing, [](void*) {});
  }

  // A console run has no display to talk to, and must not need one.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  previousHandler = qInstallMessageHandler(ConsoleMessageHandler);
  // Qt adopts the environment's locale on start; the console's number formats and everything
  // else in the process keep the one they had.
  const std::string locale = std::setlocale(LC_ALL, nullptr);
  static int argc = 1;
  static char name[] = "pictorix";
  static char* argv[] = {name, nullptr};
  auto application = std::make_shared<QGuiApplication>(argc, argv);
  std::setlocale(LC_ALL, locale.c_str());
  started = application;
  return application;
}

}  // namespace pictorix
