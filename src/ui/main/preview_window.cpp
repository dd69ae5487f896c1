/*
 * Shows the chosen list row's page before and after conversion, side by side or alone, at a chosen
 * zoom. Refresh copies the main window's settings and run state, prepares the output format on
 * those copies and hands a PreviewJob to maker_. The answer is posted back to the window's thread
 * and shown only while generation_ still matches its request. Show stores both pictures and the
 * page sizes they stand for, fills the texts and calls Redraw, which picks one scale for both
 * panes and lets Draw scale each picture into its label.
 */
#include "ui/main/preview_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/encode/output_file.h"
#include "engine/encode/output_format.h"
#include "i18n/text_format.h"
#include "settings/path_text.h"
#include "ui/main/icon_sets.h"
#include "ui/main/main_window.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"

namespace pictorix {

// Read by the constructor, which hands it to maker_, so a new value only affects windows built
// afterwards.
std::string PreviewWindow::helperProgram = kOwnProgram;

namespace {

// Zoom entries after "Fit to Window", in percent of the page's own pixels.
constexpr int kZoomPercents[] = {25, 50, 100, 200, 400};

// Rows are packed at three bytes per pixel. The QImage built over the vector does not own those
// bytes; copy() gives it its own pixels, which outlive the PagePreview. A zero or negative side
// gives a null image, which Redraw and Draw treat as nothing to show.
QImage ToImage(const PreviewPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return {};
  return QImage(reinterpret_cast<const uchar*>(picture.rgb.data()), picture.width, picture.height,
                picture.width * 3, QImage::Format_RGB888)
      .copy();
}

}  // namespace

// A top-level window parented to the main window. WA_DeleteOnClose destroys it on close, so the
// next OpenPreview builds a new one.
PreviewWindow::PreviewWindow(MainWindow& owner)
    : QWidget(&owner, Qt::Window), owner_(owner), maker_(helperProgram) {
  setWindowTitle(Text("Title"));
  setWindowIcon(ApplicationIcon());
  setAttribute(Qt::WA_DeleteOnClose);
  resize(900, 560);

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  // The buddy lets the label's shortcut focus the control. The control's accessible name is the
  // label text without its colon.
  const auto addLabelled = [&](const char* key, QWidget* control) {
    auto* label = new QLabel(Text(key), this);
    label->setBuddy(control);
    control->setAccessibleName(label->text().trimmed().remove(':'));
    bar->addWidget(label);
    bar->addWidget(control);
    return label;
  };
  pageBox_ = new QSpinBox(this);
  pageBox_->setRange(1, 1);
  pageLabel_ = addLabelled("Page", pageBox_);
  viewBox_ = new QComboBox(this);
  for (const char* key : {"Side by Side", "Original", "Result"}) viewBox_->addItem(Text(key));
  addLabelled("View", viewBox_);
  zoomBox_ = new QComboBox(this);
  // Item data is the percent Redraw reads; "Fit" carries 0, which Redraw takes as the fit case.
  zoomBox_->addItem(Text("Fit"), 0);
  for (int percent : kZoomPercents) zoomBox_->addItem(QString::number(percent) + " %", percent);
  addLabelled("Zoom", zoomBox_);
  bar->addStretch(1);
  layout->addLayout(bar);

  // setWidgetResizable(false) keeps each label at the size Draw gives it, so the scroll area
  // scrolls whenever the picture is larger than the viewport.
  const auto makePane = [&](QScrollArea*& area, QLabel*& view, QLabel*& caption) {
    auto* pane = new QWidget(this);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    area = new QScrollArea(pane);
    area->setAlignment(Qt::AlignCenter);
    area->setBackgroundRole(QPalette::Dark);
    view = new QLabel(area);
    view->setAlignment(Qt::AlignCenter);
    area->setWidget(view);
    area->setWidgetResizable(false);
    caption = new QLabel(pane);
    caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(area, 1);
    column->addWidget(caption);
    return pane;
  };
  auto* panes = new QHBoxLayout;
  originalPane_ = makePane(originalArea_, originalView_, originalText_);
  resultPane_ = makePane(resultArea_, resultView_, resultText_);
  originalView_->setAccessibleName(Text("Original"));
  resultView_->setAccessibleName(Text("Result"));
  panes->addWidget(originalPane_);
  panes->addWidget(resultPane_);
  layout->addLayout(panes, 1);

  pathText_ = new QLabel(this);
  pathText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(pathText_);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(status_);

  // Page changes before any file is known are ignored; FileChanged and Show block this signal
  // while they set the value themselves.
  connect(pageBox_, &QSpinBox::valueChanged, this, [this] {
    if (!inputPath_.empty()) Refresh();
  });
  connect(viewBox_, &QComboBox::currentIndexChanged, this, &PreviewWindow::ApplyView);
  connect(zoomBox_, &QComboBox::currentIndexChanged, this, &PreviewWindow::Redraw);
  connect(owner.FileList(), &QTreeWidget::itemSelectionChanged, this, &PreviewWindow::FileChanged);
  connect(&owner, &MainWindow::SettingsConfirmed, this, &PreviewWindow::Refresh);
  // Stays disabled until a preview reports more than one page.
  pageBox_->setEnabled(false);
  pageLabel_->setEnabled(false);
  // Sets both panes' visibility before the window is first shown.
  ApplyView();
}

PreviewWindow::~PreviewWindow() {
  // Before the widgets go: no answer may arrive for a window that is no more.
  maker_.Cancel();
}

QString PreviewWindow::Text(const char* key) const {
  return UiText(owner_.Context().language, "Preview", key);
}

QString PreviewWindow::StatusText() const { return status_->text(); }
QString PreviewWindow::ResultText() const { return resultText_->text(); }
QString PreviewWindow::OutputPathText() const { return pathText_->text(); }

// The blocker keeps setValue from starting a second Refresh through valueChanged.
void PreviewWindow::FileChanged() {
  // Another file opens on its first page.
  const QSignalBlocker quiet(pageBox_);
  pageBox_->setValue(1);
  Refresh();
}

void PreviewWindow::Refresh() {
  QTreeWidget* list = owner_.FileList();
  QTreeWidgetItem* row = nullptr;
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (!selected.isEmpty()) {
    // With several rows selected, only the first is previewed.
    row = selected.front();
  } else if (list->topLevelItemCount() > 0) {
    row = list->topLevelItem(0);
  }
  // Cancels first, so no helper is still writing into the work folder when its leftovers are
  // removed.
  maker_.Cancel();
  // A helper ended half-way leaves its file behind; nothing else writes there.
  RemoveStaleTemporaries(WithTrailingSlash(workFolder_.path().toStdString()));
  // Raised even when there is no row, so a late answer to the cancelled request is dropped.
  ++generation_;
  if (row == nullptr) {
    inputPath_.clear();
    making_ = false;
    ShowFailure(Text("No File"));
    return;
  }
  inputPath_ = row->text(0).toStdString();

  // The run as Convert would prepare it now, on copies: previewing changes nothing.
  const WindowContext& context = owner_.Context();
  const Settings& settings = context.settings;
  // A copy: PrepareOutputFormat and the output folder change only this state, not the window's.
  RunState state = context.state;
  const std::string folder = owner_.ChosenOutputFolder();
  // An empty folder stays empty rather than becoming "/".
  state.outputFolder = folder.empty() ? folder : WithTrailingSlash(folder);
  PrepareOutputFormat(settings, state, owner_.ChosenOutputExtension());

  PreviewJob job;
  job.inputPath = inputPath_;
  if (const InputEntry* entry = context.inputs.Find(inputPath_)) {
    job.relativeSubfolder = entry->subfolder;
  }
  job.workFolder = WithTrailingSlash(workFolder_.path().toStdString());
  // The box counts from 1, the job from 0.
  job.page = pageBox_->value() - 1;
  job.pictureLimit = kLargestPreviewPicture;

  making_ = true;
  status_->setText(QString::fromStdString(
      FormatText(context.language.LookupText("Preview", "Making"), inputPath_)));
  const int generation = generation_;
  // The callback may run off the window's thread. The queued invokeMethod posts Show to the
  // window's own thread, and the generation captured here is compared with generation_ there.
  maker_.Request(settings, state, job, [this, generation](PagePreview preview) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, preview = std::move(preview)]() mutable {
          // An answer overtaken by a newer request is not shown.
          if (generation == generation_) Show(std::move(preview));
        },
        Qt::QueuedConnection);
  });
}

void PreviewWindow::ShowFailure(const QString& text) {
  originalImage_ = QImage();
  resultImage_ = QImage();
  originalText_->clear();
  resultText_->clear();
  pathText_->clear();
  // A file that could not be read has no pages to choose from.
  pageBox_->setEnabled(false);
  pageLabel_->setEnabled(false);
  status_->setText(text);
  Redraw();
  emit PreviewShown();
}

void PreviewWindow::Show(PagePreview preview) {
  making_ = false;
  const LanguageTable& language = owner_.Context().language;
  if (!preview.failure.empty()) {
    ShowFailure(QString::fromStdString(
        FormatText(language.LookupText("Preview", "Failed"), inputPath_, preview.failure)));
    return;
  }
  // The range is at least 1, so a preview reporting 0 pages still leaves a valid value. The value
  // comes from preview.page, which can differ from the page asked for. The blocker keeps these
  // changes from starting another Refresh.
  pageCount_ = preview.pageCount;
  {
    const QSignalBlocker quiet(pageBox_);
    pageBox_->setRange(1, std::max(1, pageCount_));
    pageBox_->setValue(preview.page + 1);
    pageBox_->setSuffix(
        " " + QString::fromStdString(FormatText(language.LookupText("Preview", "Page Count"),
                                                std::to_string(pageCount_))));
  }
  // Choosing a page makes sense only with more than one page.
  pageBox_->setEnabled(pageCount_ > 1);
  pageLabel_->setEnabled(pageCount_ > 1);

  originalImage_ = ToImage(preview.original);
  resultImage_ = ToImage(preview.converted);
  originalPage_ = QSize(preview.pageWidth, preview.pageHeight);
  resultPage_ = QSize(preview.outputWidth, preview.outputHeight);
  // Sizes the file does not tell are those of the pictures.
  if (originalPage_.isEmpty()) originalPage_ = originalImage_.size();
  if (resultPage_.isEmpty()) resultPage_ = resultImage_.size();
  const auto number = [](int64_t value) { return std::to_string(value); };
  // These texts show the sizes as the preview reported them, without the fallback to picture sizes
  // above.
  originalText_->setText(
      QString::fromStdString(FormatText(language.LookupText("Preview", "Original Size"),
                                        number(preview.pageWidth), number(preview.pageHeight))));
  // One decimal in 1024-based units, e.g. 1536 bytes gives "1.5 KB" in an English locale.
  const QString bytes = QLocale::system().formattedDataSize(preview.outputBytes, 1,
                                                            QLocale::DataSizeTraditionalFormat);
  resultText_->setText(QString::fromStdString(
      FormatText(language.LookupText("Preview", "Result Size"), number(preview.outputWidth),
                 number(preview.outputHeight), number(preview.outputDepth), bytes.toStdString())));
  pathText_->setText(QString::fromStdString(
      FormatText(language.LookupText("Preview", "Output Path"), preview.outputPath)));
  status_->clear();
  Redraw();
  emit PreviewShown();
}

void PreviewWindow::ApplyView() {
  const int view = viewBox_->currentIndex();
  originalPane_->setVisible(view != ResultOnly);
  resultPane_->setVisible(view != OriginalOnly);
  Redraw();
}

void PreviewWindow::Redraw() {
  if (zoomBox_ == nullptr) return;  // a resize while the window is being built
  // The zoom data in percent becomes a factor: 200 gives 2.0, while "Fit" (0) enters the fit
  // branch.
  double scale = zoomBox_->currentData().toInt() / 100.0;
  if (scale <= 0) {
    // Fit: the larger of the shown sides fills its pane, the other keeps its size beside it.
    scale = 0;
    // Each shown pane with a picture offers the scale at which its page fits the viewport less 4
    // pixels, and the smallest offer wins. Example: both viewports 404x304, original 800x600
    // offers 0.5 and result 400x300 offers 1.0. Both are drawn at 0.5, so the result shows at
    // 200x150. With no pane offering, scale stays 0 and Draw clears both labels.
    const auto fit = [&scale](const QScrollArea* area, QSize page, bool shown) {
      if (!shown || page.isEmpty()) return;
      const QSize room = area->viewport()->size() - QSize(4, 4);
      const double fitting = std::min(static_cast<double>(room.width()) / page.width(),
                                      static_cast<double>(room.height()) / page.height());
      scale = scale > 0 ? std::min(scale, fitting) : fitting;
    };
    const int view = viewBox_->currentIndex();
    fit(originalArea_, originalPage_, view != ResultOnly && !originalImage_.isNull());
    fit(resultArea_, resultPage_, view != OriginalOnly && !resultImage_.isNull());
  }
  Draw(originalView_, originalImage_, originalPage_, scale);
  Draw(resultView_, resultImage_, resultPage_, scale);
}

void PreviewWindow::Draw(QLabel* view, const QImage& image, QSize pageSize, double scale) {
  if (image.isNull() || pageSize.isEmpty() || scale <= 0) {
    view->clear();
    view->resize(0, 0);
    return;
  }
  // Targets the page size, not the picture's, since the picture may be smaller than the page. E.g.
  // page 1000x500 at 0.25 gives 250x125; each side is at least 1.
  const QSize size(std::max(1, static_cast<int>(std::lround(pageSize.width() * scale))),
                   std::max(1, static_cast<int>(std::lround(pageSize.height() * scale))));
  // Enlarged pixels stay sharp squares: a preview is for seeing what the page holds.
  const Qt::TransformationMode mode =
      size.width() > image.width() ? Qt::FastTransformation : Qt::SmoothTransformation;
  view->setPixmap(QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, mode)));
  // Needed because the scroll area does not size its widget itself.
  view->resize(size);
}

// The Fit scale depends on the viewport sizes, so every resize redraws.
void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Redraw();
}

// Reuses the window's existing preview child if there is one, and refreshes it on each call, even
// when it was already open.
void OpenPreview(MainWindow& window) {
  PreviewWindow* preview = window.findChild<PreviewWindow*>(QString(), Qt::FindDirectChildrenOnly);
  if (preview == nullptr) preview = new PreviewWindow(window);
  preview->show();
  preview->raise();
  preview->activateWindow();
  preview->Refresh();
}

}  // namespace pictorix
