// The preview window: the selected file's page as it is and as the current settings convert it,
// with the output's size, its bytes and the name the mask gives it. It sits beside the main
// window without blocking it, follows the list's selection and redraws when the preferences are
// confirmed. The pictures are made in a helper process (PreviewMaker), never on the GUI thread.
#pragma once

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <string>

#include "batch/preview_maker.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace pictorix {

class MainWindow;

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewWindow(MainWindow& owner);
  ~PreviewWindow() override;

  // The program started as the helper: this one, unless a test runs elsewhere.
  static std::string helperProgram;

  // Asks for the preview of the list's selected row (its first row when none is selected) on
  // the chosen page; a preview still being made is cancelled.
  void Refresh();

  // What `PreviewShown` reports: the pictures as they arrived, and the texts around them.
  const QImage& OriginalImage() const { return originalImage_; }
  const QImage& ResultImage() const { return resultImage_; }
  QString StatusText() const;
  QString ResultText() const;
  QString OutputPathText() const;
  QSpinBox* PageBox() const { return pageBox_; }
  QComboBox* ViewBox() const { return viewBox_; }
  QComboBox* ZoomBox() const { return zoomBox_; }
  // The file whose preview is shown or being made; empty when the list is empty.
  const std::string& InputPath() const { return inputPath_; }
  bool Making() const { return making_; }

  // View box entries.
  enum View { SideBySide = 0, OriginalOnly = 1, ResultOnly = 2 };

 signals:
  // A preview, or the reason there is none, is on screen.
  void PreviewShown();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FileChanged();
  void Show(PagePreview preview);
  void ShowFailure(const QString& text);
  void ApplyView();
  void Redraw();
  static void Draw(QLabel* view, const QImage& image, QSize pageSize, double scale);
  QString Text(const char* key) const;

  MainWindow& owner_;
  PreviewMaker maker_;
  QTemporaryDir workFolder_;
  int generation_ = 0;  // of the request whose answer is awaited
  bool making_ = false;
  std::string inputPath_;
  int pageCount_ = 0;

  QImage originalImage_;
  QImage resultImage_;
  // The sizes the pictures stand for, in page and output pixels: both sides are drawn at one
  // scale of these, so that a resize shows as a smaller result.
  QSize originalPage_;
  QSize resultPage_;

  QLabel* status_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QSpinBox* pageBox_ = nullptr;
  QComboBox* viewBox_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QScrollArea* originalArea_ = nullptr;
  QScrollArea* resultArea_ = nullptr;
  QLabel* originalView_ = nullptr;
  QLabel* resultView_ = nullptr;
  QLabel* originalText_ = nullptr;
  QLabel* resultText_ = nullptr;
  QLabel* pathText_ = nullptr;
  QWidget* originalPane_ = nullptr;
  QWidget* resultPane_ = nullptr;
};

}  // namespace pictorix
