#include "ui/main/uninstall_prompt.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "platform/maker_info.h"
#include "ui/main/icon_sets.h"
#include "ui/main/ui_text.h"

namespace pictorix {

UninstallPrompt::UninstallPrompt(const LanguageTable& language) {
  setWindowTitle(UiText(language, "Uninstall", "Title"));
  // It is the only window of its run: it carries the program's icon itself.
  setWindowIcon(ApplicationIcon());
  // A title bar with the system menu and close button; the fixed size has nothing to maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(300, 100);

  visitBox_ = new QCheckBox(UiText(language, "Uninstall", "Uninstall Text"), this);
  visitBox_->setGeometry(30, 20, 250, 20);
  visitBox_->setChecked(true);
  visitBox_->setAccessibleName(visitBox_->text());

  nextButton_ = new QPushButton(UiText(language, "Uninstall", "Next"), this);
  nextButton_->setGeometry(200, 60, 80, 25);
  nextButton_->setDefault(true);
  nextButton_->setAccessibleName(nextButton_->text());
  connect(nextButton_, &QPushButton::clicked, this, [this] {
    if (visitBox_->isChecked()) {
      QDesktopServices::openUrl(
          QUrl(QString::fromUtf8(kMakerUninstallPage.data(), kMakerUninstallPage.size())));
    }
    accept();
  });
  nextButton_->setFocus();
}

void RunUninstallPrompt(const LanguageTable& language) {
  UninstallPrompt prompt(language);
  // It stands alone, so it is centred on the screen rather than on a window.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    prompt.move(area.center() - QPoint(prompt.width() / 2, prompt.height() / 2));
  }
  prompt.exec();
}

}  // namespace pictorix
