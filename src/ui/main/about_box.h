// The About box: banner, title with version, the maker's notice, web and mail links, OK.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace pictorix {

class MainWindow;

class AboutBox : public QDialog {
 public:
  explicit AboutBox(MainWindow& window);

  QLabel* WebLink() const { return webLink_; }
  QLabel* MailLink() const { return mailLink_; }
  QPushButton* OkButton() const { return okButton_; }

 private:
  QLabel* webLink_ = nullptr;
  QLabel* mailLink_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

}  // namespace pictorix
