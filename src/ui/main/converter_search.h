// The converter search: two extensions, and the maker's catalogue page for that pair opens in
// the browser.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace pictorix {

class MainWindow;

class ConverterSearchWindow : public QDialog {
 public:
  explicit ConverterSearchWindow(MainWindow& window);

  QLineEdit* FromField() const { return fromField_; }
  QLineEdit* ToField() const { return toField_; }
  QPushButton* SearchButton() const { return searchButton_; }

 private:
  void Search();

  MainWindow& window_;
  QLineEdit* fromField_ = nullptr;
  QLineEdit* toField_ = nullptr;
  QPushButton* searchButton_ = nullptr;
};

}  // namespace pictorix
