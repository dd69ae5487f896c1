// The uninstall prompt of "-U": a check box that offers the maker's uninstall page, and Next.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace pictorix {

class LanguageTable;

class UninstallPrompt : public QDialog {
 public:
  explicit UninstallPrompt(const LanguageTable& language);

  QCheckBox* VisitBox() const { return visitBox_; }
  QPushButton* NextButton() const { return nextButton_; }

 private:
  QCheckBox* visitBox_ = nullptr;
  QPushButton* nextButton_ = nullptr;
};

// Shows the prompt until Next or the close request; opens the uninstall page when asked to.
void RunUninstallPrompt(const LanguageTable& language);

}  // namespace pictorix
