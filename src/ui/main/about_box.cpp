/*
 * Builds the About dialog as a fixed 360 by 240 window whose children sit at absolute positions: a
 * 40-pixel banner across the top, a framed panel below it, then an OK button. The panel holds the
 * title with the version, the maker's notice, and two captions beside a web link and a mail link.
 * OpenAboutWindow creates the box over the main window, lets it delete itself when closed, and
 * gives the main window the focus back when the box finishes. All captions come from the language
 * table in the window's context.
 */
#include "ui/main/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "i18n/text_format.h"
#include "platform/maker_info.h"
#include "ui/main/main_window.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"

namespace pictorix {

namespace {

// The explicit length lets Qt read the view without needing a terminating null.
QString FromView(std::string_view text) { return QString::fromUtf8(text.data(), text.size()); }

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  // Each label has the dialog as its parent, so it is deleted along with the dialog; callers keep
  // the pointer only when they need it later.
  auto* label = new QLabel(text, parent);
  label->setGeometry(place);
  label->setAlignment(alignment);
  label->setAccessibleName(text);
  return label;
}

// A blue link that the desktop opens (browser or mail program); failures stay silent.
QLabel* MakeLink(QWidget* parent, const QString& target, const QString& text, const QRect& place) {
  // The link starts with an empty text and gets its accessible name later, from the plain text
  // rather than from the markup.
  QLabel* link = MakeLabel(parent, QString(), place);
  // Both the target and the visible text are HTML-escaped, so an ampersand or angle bracket in an
  // address cannot break the anchor markup.
  link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#0000ff\">%2</a>")
                    .arg(target.toHtmlEscaped(), text.toHtmlEscaped()));
  link->setTextFormat(Qt::RichText);
  // With external links on, a click hands the href to the desktop instead of only emitting a
  // signal.
  link->setOpenExternalLinks(true);
  link->setAccessibleName(text);
  return link;
}

}  // namespace

AboutBox::AboutBox(MainWindow& window) : QDialog(&window) {
  const WindowContext& context = window.Context();
  const LanguageTable& language = context.language;
  setWindowTitle(UiText(language, "About", "Title"));
  // A title bar with the system menu and close button; the fixed size has nothing to maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The fixed size covers everything placed below: the panel spans y 40 to 190, and the OK button
  // at y 200 with height 25 ends at 225.
  setFixedSize(360, 240);

  auto* banner = new QLabel(this);
  banner->setGeometry(0, 0, 360, 40);
  banner->setPixmap(QPixmap::fromImage(context.icons.banner));
  banner->setAccessibleName(FromView(ProductTitle));

  auto* panel = new QFrame(this);
  panel->setGeometry(0, 40, 360, 150);
  panel->setFrameShape(QFrame::StyledPanel);

  MakeLabel(this, QString::fromStdString(TitleWithVersion(ProductTitle, ProgramVersion)),
            {20, 50, 320, 20}, Qt::AlignCenter);
  MakeLabel(this, FromView(kMakerNotice), {20, 70, 320, 20}, Qt::AlignCenter);
  // Captions end before x 140, where the links begin; a link is 215 wide, so it ends at 355,
  // inside the 360-pixel width.
  MakeLabel(this, UiText(language, "About", "Website"), {80, 100, 60, 20});
  MakeLabel(this, UiText(language, "About", "Email"), {80, 120, 50, 20});
  webLink_ =
      MakeLink(this, FromView(kMakerHomePage), FromView(kMakerWebAddress), {140, 100, 215, 20});
  // The "mailto:" prefix makes the desktop open a mail program, while the label shows only the
  // bare address.
  mailLink_ = MakeLink(this, "mailto:" + FromView(kMakerSupportMail), FromView(kMakerSupportMail),
                       {140, 120, 215, 20});

  okButton_ = new QPushButton(UiText(language, "Dialog", "OK"), this);
  okButton_->setGeometry(140, 200, 80, 25);
  okButton_->setDefault(true);
  okButton_->setAccessibleName(okButton_->text());
  // Return presses the default button; Escape rejects: both close the box.
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  okButton_->setFocus();
}

void OpenAboutWindow(MainWindow& window) {
  auto* box = new AboutBox(window);
  // Nothing else frees the heap-allocated box, so closing it must delete it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The window is the connection's context, so the slot is dropped if the window is destroyed
  // first.
  QObject::connect(box, &QDialog::finished, &window, [&window] { window.activateWindow(); });
  // open() shows the box window-modal and returns at once, so this function does not wait for OK.
  box->open();
}

}  // namespace pictorix
