// Help, feedback and home page: handed to the desktop, which opens the browser or mail program.
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "i18n/text_format.h"
#include "platform/maker_info.h"
#include "ui/main/main_window.h"
#include "ui/main/window_commands.h"

namespace pictorix {

void OpenUserManual(const MainWindow& window) {
  // The manual lies beside the program in the build, and with the program's data once
  // installed: not under share/doc, which systems may leave out.
  const QString programFolder = QString::fromStdString(window.Context().programFolder);
  for (const QString& candidate : {programFolder + "pictorix-manual.html",
                                   programFolder + "../share/pictorix/pictorix-manual.html"}) {
    if (QFileInfo(candidate).isFile()) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(candidate).canonicalFilePath()));
      return;
    }
  }
}

void SendFeedback() {
  // The subject stays as written; the mail program shows it as it is.
  const std::string link = "mailto:" + std::string(kMakerSupportMail) +
                           "?subject=" + TitleWithVersion(ProductTitle, ProgramVersion) +
                           " Feedback";
  QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
}

void VisitHomepage() {
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(kMakerHomePage.data(), kMakerHomePage.size())));
}

}  // namespace pictorix
