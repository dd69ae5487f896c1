#include "ui/main/screenshot_mode.h"

#include <QComboBox>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>

#include "platform/maker_info.h"
#include "settings/format_catalogue.h"
#include "ui/main/main_window.h"

namespace pictorix {

namespace {

// The sample rows and output folder, in this order; the extension is drawn from the offered
// input formats, so the picture shows what this build accepts.
constexpr const char* kSampleNames[] = {
    "/images/pic0102.",     "/images/picture_a.", "/images/picture_b.", "/images/veltrano.",
    "/images/layout-haus.", "/images/summer.",    "/images/winter.",
};
constexpr const char* kSampleOutputFolder = "/converted/";
constexpr int kSettleMs = 500;
constexpr int kJpegQuality = 90;  // 9 on the scale of 0 to 10
constexpr int kAddressRightMargin = 35;
constexpr int kAddressBottomOffset = 26;

std::vector<std::string> SampleRows(RunState& state) {
  std::vector<std::string> extensions;
  for (const std::string& group : OfferedInputFormats()) {
    if (!group.empty()) extensions.push_back(group);
  }
  std::vector<std::string> rows;
  for (const char* name : kSampleNames) {
    const int pick = extensions.empty() ? -1 : state.Draw(0, int32_t(extensions.size()) - 1);
    rows.push_back(std::string(name) + (pick < 0 ? "" : extensions[size_t(pick)]));
  }
  return rows;
}

// Half a second for the window manager to frame and the toolkit to paint the window; a window
// closed meanwhile ends the wait early and is photographed all the same.
void Settle(const MainWindow& window) {
  QEventLoop loop;
  QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
    if (!window.isVisible()) loop.quit();
  });
  watch.start(20);
  loop.exec();
}

// The window with its frame and title bar, as the screen shows it. Where the platform cannot
// read the screen, the window's own contents stand in.
QImage Capture(MainWindow& window) {
  const QRect frame = window.frameGeometry();
  QImage shot;
  if (QScreen* screen = window.screen()) {
    shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
  }
  if (shot.isNull()) shot = window.grab().toImage();
  return shot.convertToFormat(QImage::Format_RGB32);
}

void DrawWebAddress(QImage& shot) {
  QPainter painter(&shot);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(std::lround(8 * 96 / 72.0));  // 8 points at the fixed 96 dpi
  font.setStyleStrategy(QFont::PreferQuality);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QString address = QString::fromUtf8(kMakerWebAddress.data(), kMakerWebAddress.size());
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(address);
  painter.drawText(QRect(shot.width() - width - kAddressRightMargin,
                         shot.height() - kAddressBottomOffset, width, metrics.height()),
                   Qt::AlignLeft | Qt::AlignTop, address);
}

}  // namespace

QSize ThumbnailSize(QSize captured) {
  if (captured.width() <= 0 || captured.height() <= 0) return {kThumbnailWidth, 0};
  const double ratio = double(captured.width()) / captured.height();
  return {kThumbnailWidth, int(std::lround(kThumbnailWidth / ratio))};
}

bool TakeScreenshots(WindowContext& context, const std::string& folder) {
  context.screenshotMode = true;
  MainWindow window(context);
  window.resize(510, 330);
  window.move(400, 400);
  window.activateWindow();
  window.StartMainWindow();

  QTreeWidget* list = window.FileList();
  for (const std::string& row : SampleRows(context.state)) {
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(row)}));
  }
  list->scrollToItem(list->topLevelItem(5));
  QComboBox* folders = window.OutputFolderBox();
  folders->addItem(IconSets::Icon(context.icons.menu, "FavFolder"), kSampleOutputFolder);
  folders->setCurrentIndex(folders->count() - 1);
  window.OutputFormatBox()->setFocus();
  folders->setFocus();
  window.ConvertButton()->setFocus();

  Settle(window);
  QImage shot = Capture(window);
  DrawWebAddress(shot);
  const QString target = QString::fromStdString(folder);
  const bool full = shot.save(target + "rastelin1.jpg", "JPEG", kJpegQuality);
  const QImage thumbnail =
      shot.scaled(ThumbnailSize(shot.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const bool small = thumbnail.save(target + "rastelin1x.jpg", "JPEG", kJpegQuality);
  return full && small;
}

}  // namespace pictorix
