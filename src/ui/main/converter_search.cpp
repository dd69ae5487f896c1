/*
 * Offers a small dialog with "From" and "To" fields and a Search button that opens a converter
 * search in the desktop browser. Search passes both field texts to ConverterSearchUrl; an empty
 * URL brings a warning and leaves the dialog open, otherwise the dialog hides, the URL opens, and
 * the dialog accepts. OpenConverterSearch shows the dialog window-modal over the main window,
 * deletes it on close and gives the main window the focus back when it finishes.
 */
#include "ui/main/converter_search.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "net/web_links.h"
#include "ui/main/main_window.h"
#include "ui/main/message_boxes.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"

namespace pictorix {

ConverterSearchWindow::ConverterSearchWindow(MainWindow& window)
    : QDialog(&window), window_(window) {
  const LanguageTable& language = window.Context().language;
  setWindowTitle(UiText(language, "Custom-Converter", "Title"));
  // A title bar with the system menu and close button; the fixed size has nothing to maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(370, 60);

  const auto label = [this](const QString& text, const QRect& place) {
    auto* made = new QLabel(text, this);
    made->setGeometry(place);
    return made;
  };
  const auto field = [this](const QString& name, const QRect& place) {
    auto* made = new QLineEdit(this);
    made->setGeometry(place);
    made->setAccessibleName(name);
    return made;
  };
  const QString from = UiText(language, "Custom-Converter", "From");
  const QString to = UiText(language, "Custom-Converter", "To");
  // The field is stored as the caption's buddy, which ties each caption to its field for keyboard
  // focus and accessibility.
  label(from, {10, 23, 40, 20})->setBuddy(fromField_ = field(from, {50, 20, 80, 20}));
  label(to, {150, 23, 30, 20})->setBuddy(toField_ = field(to, {180, 20, 80, 20}));

  searchButton_ = new QPushButton(UiText(language, "Custom-Converter", "Search"), this);
  searchButton_->setGeometry(280, 18, 80, 25);
  searchButton_->setDefault(true);
  searchButton_->setAccessibleName(searchButton_->text());
  // Return in either field presses the default button; Escape closes the window.
  connect(searchButton_, &QPushButton::clicked, this, &ConverterSearchWindow::Search);
  fromField_->setFocus();
}

void ConverterSearchWindow::Search() {
  const std::string url =
      ConverterSearchUrl(fromField_->text().toStdString(), toField_->text().toStdString());
  // An empty URL means the two field texts gave no search, so the user is warned instead of a page
  // being opened.
  if (url.empty()) {
    const LanguageTable& language = window_.Context().language;
    ShowBox(this, BoxKind::Warning, UiText(language, "Msg", "Warning"),
            UiText(language, "Msg", "Empty extensions"));
    return;  // the window stays open for another try
  }
  // The dialog is hidden before the browser is asked for the page; accept then finishes it, which
  // deletes it because delete-on-close is set.
  hide();
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  accept();
}

void OpenConverterSearch(MainWindow& window) {
  auto* search = new ConverterSearchWindow(window);
  search->setAttribute(Qt::WA_DeleteOnClose);
  // finished fires on Search's accept and on Escape alike, so the main window gets the focus back
  // either way.
  QObject::connect(search, &QDialog::finished, &window, [&window] { window.activateWindow(); });
  search->open();
}

}  // namespace pictorix
