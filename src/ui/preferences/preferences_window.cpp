/*
 * Builds and runs the preferences dialog from the table returned by PreferencePages. One area is
 * created per page, and sub-page areas sit inside it; each row becomes a PrefRow through MakeRow.
 * Construction loads every row from the settings, brings the dependent rows in line, and only then
 * connects the rules that keep enabling, disabling, showing and hiding rows as the user edits. OK
 * stores every row, derives the colour-correction flag, saves, and rebuilds the main window.
 * Defaults asks first, then resets, saves and rebuilds. Rows and sub-pages are found by group and
 * key, or by "page/sub" name.
 */
#include "ui/preferences/preferences_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>

#include "settings/config_file.h"
#include "settings/format_catalogue.h"
#include "ui/main/desktop.h"
#include "ui/main/main_window.h"
#include "ui/main/message_boxes.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"
#include "ui/preferences/colour_choosers.h"

namespace pictorix {

// The answer arrives later through `answered`, not as a return value, so callers continue inside
// the callback.
void ConfirmResetToDefaults(QWidget* parent, const LanguageTable& language,
                            std::function<void(bool yes)> answered) {
  ShowBox(parent, BoxKind::Question, UiText(language, "Msg", "Reset to Defaults"),
          UiText(language, "Msg", "Ask reset to defaults"), std::move(answered));
}

// rowContext_ bundles the language, settings, themes, icons and main window by reference for every
// MakeRow call. It is initialised from context_, which is declared before it.
PreferencesWindow::PreferencesWindow(MainWindow& window)
    : QDialog(&window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      window_(window),
      context_(window.Context()),
      rowContext_{context_.language, context_.settings, context_.themes, context_.icons, window} {
  const LanguageTable& language = context_.language;
  setWindowTitle(UiText(language, "Preferences", "Title"));
  // Every child below is placed at absolute coordinates inside this fixed 600 by 350 client area.
  setFixedSize(600, 350);

  pageList_ = new QTreeWidget(this);
  pageList_->setGeometry(10, 10, 120, 295);
  pageList_->setHeaderHidden(true);
  pageList_->setRootIsDecorated(false);
  pageList_->setSelectionMode(QAbstractItemView::SingleSelection);
  pageList_->setAccessibleName(windowTitle());

  // A sunken white band. The title label below gets the same white palette, so the label blends
  // into the band.
  auto* header = new QFrame(this);
  header->setGeometry(140, 10, 450, 30);
  header->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  header->setAutoFillBackground(true);
  QPalette white = header->palette();
  white.setColor(QPalette::Window, Qt::white);
  header->setPalette(white);
  pageTitle_ = new QLabel(this);
  pageTitle_->setGeometry(150, 17, 330, 20);
  pageTitle_->setAutoFillBackground(true);
  pageTitle_->setPalette(white);
  QFont bold = pageTitle_->font();
  bold.setPointSize(10);
  bold.setBold(true);
  pageTitle_->setFont(bold);

  for (const PageEntry& page : PreferencePages()) {
    // All pages share one place to the right of the list, and only one page is made visible at a
    // time. Sub-pages sit 40 pixels down inside their page's row area, below that page's first
    // row, which is the row that chooses them.
    const auto [shownPage, pageRows] = BuildArea(this, {140, 50, 450, 255}, page.inner);
    pages_.push_back(shownPage);
    BuildRows(pageRows, page.rows);
    for (const SubPageEntry& sub : page.subPages) {
      const auto [shown, subRows] = BuildArea(pageRows, {0, 40, 450, 215}, sub.inner);
      // Keyed as "Page/sub", e.g. "Frame/solid" or "Output/png". SubPage and ShowSubPageOf rebuild
      // the same form.
      subPages_[std::string(page.name) + "/" + std::string(sub.name)] = shown;
      BuildRows(subRows, sub.rows);
      // These names are the candidates that ShowSubPageOf compares against the chosen format.
      if (std::string_view(page.name) == "Input") inputSubPages_.push_back(sub.name);
      if (std::string_view(page.name) == "Output") outputSubPages_.push_back(sub.name);
    }
    // List items are added in the same order as pages_, so a list index is also a page index.
    pageList_->addTopLevelItem(
        new QTreeWidgetItem(QStringList{UiText(language, "Preferences", page.name)}));
  }

  defaultsButton_ = new QPushButton(UiText(language, "Dialog", "Defaults"), this);
  defaultsButton_->setGeometry(10, 315, 80, 25);
  okButton_ = new QPushButton(UiText(language, "Dialog", "OK"), this);
  okButton_->setGeometry(420, 315, 80, 25);
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(UiText(language, "Dialog", "Cancel"), this);
  cancelButton_->setGeometry(510, 315, 80, 25);
  for (QPushButton* button : {defaultsButton_, okButton_, cancelButton_}) {
    button->setAccessibleName(button->text());
  }
  connect(defaultsButton_, &QPushButton::clicked, this, &PreferencesWindow::ResetPreferences);
  connect(okButton_, &QPushButton::clicked, this, &PreferencesWindow::ApplyPreferences);
  // A lambda, so the clicked flag is not passed on as the dialog's result code.
  connect(cancelButton_, &QPushButton::clicked, this, [this] { ClosePreferences(); });

  // Loading comes before ConnectRules, and the rules see only later edits. Centring uses the fixed
  // size set above.
  LoadPreferenceControls();
  ConnectRules();
  move(window.frameGeometry().center() - rect().center());
  pageList_->setFocus();
}

PreferencesWindow::~PreferencesWindow() = default;

// Returns the widget to show and hide, and the widget rows are placed in. Without an inner size
// these are the same plain widget. Otherwise a frameless scroll area holds a fixed-size inner
// widget, which it takes over through setWidget.
std::pair<QWidget*, QWidget*> PreferencesWindow::BuildArea(QWidget* parent, QRect place,
                                                           QSize inner) {
  if (inner.isEmpty()) {
    auto* area = new QWidget(parent);
    area->setGeometry(place);
    return {area, area};
  }
  auto* scroll = new QScrollArea(parent);
  scroll->setGeometry(place);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->verticalScrollBar()->setSingleStep(10);
  scroll->horizontalScrollBar()->setSingleStep(10);
  auto* rows = new QWidget;
  rows->setFixedSize(inner);
  scroll->setWidget(rows);
  return {scroll, rows};
}

// rows_ collects the rows of every page and sub-page in build order. Row() returns the first row
// with a matching group and key, and RowY(i) places a row by its index alone.
void PreferencesWindow::BuildRows(QWidget* parent, const std::vector<RowEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    rows_.push_back(MakeRow(entries[i], rowContext_, parent, RowY(i)));
  }
}

void PreferencesWindow::ConnectRules() {
  connect(pageList_, &QTreeWidget::currentItemChanged, this, [this] {
    // indexOfTopLevelItem gives -1 when there is no current item, and no page is shown then.
    const int page = pageList_->indexOfTopLevelItem(pageList_->currentItem());
    if (page >= 0) ShowPreferencesPage(page);
  });
  // Each entry makes a change on that row rerun one update member. The members are the same ones
  // ApplyDependentStates runs at load.
  const struct {
    std::string_view group, key;
    void (PreferencesWindow::*rule)();
  } rules[] = {
      {"Transform", "Do Image Rotation", &PreferencesWindow::UpdateRotationRows},
      {"Transform", "Do Image Resize", &PreferencesWindow::UpdateResizeRows},
      {"Adjustment", "Do Image Threshold", &PreferencesWindow::UpdateThresholdRows},
      {"Adjustment", "Do Image Dither", &PreferencesWindow::UpdateDitherRows},
      {"Input", "RAW Load As", &PreferencesWindow::UpdateRawRows},
      {"Input", "Format", &PreferencesWindow::ShowInputSubPage},
      {"Output", "Format", &PreferencesWindow::ShowOutputSubPage},
      {"Frame", "Do Frame", &PreferencesWindow::UpdateFrameSubPage},
      {"Watermark", "Do Watermark", &PreferencesWindow::UpdateWatermarkSubPages},
      {"Advanced", "File Timestamp", &PreferencesWindow::UpdateTimestampRow},
      {"Watermark", "Text Size", &PreferencesWindow::UpdateScaleRows},
      {"Watermark", "Image Size", &PreferencesWindow::UpdateScaleRows},
  };
  for (const auto& rule : rules) {
    // The member pointer is captured by value, so the table can go out of scope after this loop.
    Row(rule.group, rule.key)->OnChange([this, method = rule.rule] { (this->*method)(); });
  }
  // The font requester also sets the size and the style it was asked with.
  PrefRow* font = Row("Watermark", "Font");
  // The "..." button of the font row. The requester works on the live size field and style
  // drop-down, and on the settings' font list.
  connect(font->Find<QAbstractButton>(), &QAbstractButton::clicked, this, [this, font] {
    ChooseFont(this, font->Find<QComboBox>(), Row("Watermark", "Font Size")->Find<QLineEdit>(),
               Row("Watermark", "Font Style")->Find<QComboBox>(), context_.settings.fonts);
  });
}

void PreferencesWindow::LoadPreferenceControls() {
  // Every row reads its value first. ApplyDependentStates then sets enabled and visible states
  // from the loaded values, not from the defaults.
  for (const auto& row : rows_) row->Load(context_.settings);
  ApplyDependentStates();
  const int start = window_.preferencesStartPage;
  pageList_->setCurrentItem(pageList_->topLevelItem(start));
  ShowPreferencesPage(start);
  // The start page is used only for this opening. The next opening starts at the General page
  // unless the main window sets another page first.
  window_.preferencesStartPage = kPreferencesGeneralPage;
}

void PreferencesWindow::ApplyDependentStates() {
  UpdateRotationRows();
  UpdateResizeRows();
  UpdateThresholdRows();
  UpdateDitherRows();
  UpdateRawRows();
  ShowInputSubPage();
  ShowOutputSubPage();
  UpdateFrameSubPage();
  UpdateWatermarkSubPages();
  UpdateTimestampRow();
  UpdateScaleRows();
}

void PreferencesWindow::ShowPreferencesPage(int page) {
  // Out-of-range indices, such as -1 from an empty selection, are ignored.
  if (page < 0 || page >= static_cast<int>(pages_.size())) return;
  currentPage_ = page;
  pageTitle_->setText(pageList_->topLevelItem(page)->text(0));
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(static_cast<int>(i) == page);
}

// --- dependent states ------------------------------------------------------------------------

bool PreferencesWindow::Checked(std::string_view group, std::string_view key) const {
  return Row(group, key)->Find<QCheckBox>()->isChecked();
}

int PreferencesWindow::Chosen(std::string_view group, std::string_view key) const {
  return Row(group, key)->Find<QComboBox>()->currentIndex();
}

void PreferencesWindow::UpdateRotationRows() {
  const bool on = Checked("Transform", "Do Image Rotation");
  for (const char* key : {"Image Rotation Type", "Image Rotation", "Image Rotation Back Color"}) {
    Row("Transform", key)->SetRowEnabled(on);
  }
}

void PreferencesWindow::UpdateResizeRows() {
  const bool on = Checked("Transform", "Do Image Resize");
  for (const char* key : {"Image Width", "Image Height", "Keep Aspect Ratio", "Image Resize Type",
                          "Image Resize Algorithm"}) {
    Row("Transform", key)->SetRowEnabled(on);
  }
}

void PreferencesWindow::UpdateThresholdRows() {
  Row("Adjustment", "Image Threshold")->SetRowEnabled(Checked("Adjustment", "Do Image Threshold"));
}

void PreferencesWindow::UpdateDitherRows() {
  Row("Adjustment", "Image Dither Algorithm")
      ->SetRowEnabled(Checked("Adjustment", "Do Image Dither"));
}

void PreferencesWindow::UpdateRawRows() {
  // 8 and 16 bits are headerless pixel dumps that need their geometry; the 48-bit loads are
  // HDR and need a tone mapping; automatic and 24-bit loads need neither.
  const int loadAs = Chosen("Input", "RAW Load As");
  // Indices follow the RAW Load As entries: 1 is RGB8, 2 is RGB16, 4 is RGB48HS and 5 is RGB48.
  // Auto (0) and RGB24 (3) enable neither group.
  const bool dump = loadAs == 1 || loadAs == 2;
  const bool hdr = loadAs == 4 || loadAs == 5;
  for (const char* key : {"RAW Header Size", "RAW Image Width", "RAW Image Height"}) {
    Row("Input", key)->SetRowEnabled(dump);
  }
  Row("Input", "RAW Tone Mapping")->SetRowEnabled(hdr);
}

// The format drop-down's item data indexes `offered`, and the sub-page whose name equals that
// entry is shown while all the others are hidden. With data 2 and offered formats {"bmp", "gif",
// "jpg"}, only "Output/jpg" is shown. A missing item data, or an index past the list, leaves the
// chosen name empty and hides every sub-page.
void PreferencesWindow::ShowSubPageOf(const PrefRow* formatRow,
                                      const std::vector<std::string>& offered,
                                      const std::vector<std::string_view>& names) {
  const QVariant data = formatRow->Find<QComboBox>()->currentData();
  const auto index = data.isValid() ? static_cast<size_t>(data.toInt()) : offered.size();
  const std::string chosen = index < offered.size() ? offered[index] : std::string();
  for (std::string_view name : names) {
    SubPage(std::string(formatRow->Entry().group) + "/" + std::string(name))
        ->setVisible(name == chosen);
  }
}

void PreferencesWindow::ShowInputSubPage() {
  ShowSubPageOf(Row("Input", "Format"), OfferedInputFormats(), inputSubPages_);
}

void PreferencesWindow::ShowOutputSubPage() {
  ShowSubPageOf(Row("Output", "Format"), OfferedOutputFormats(), outputSubPages_);
}

void PreferencesWindow::UpdateFrameSubPage() {
  // Index 1 is "Frame Solid"; "None" hides the solid sub-page.
  SubPage("Frame/solid")->setVisible(Chosen("Frame", "Do Frame") == 1);
}

void PreferencesWindow::UpdateWatermarkSubPages() {
  // 1 shows the text sub-page and 2 the image one. "None" (0) hides both.
  const int type = Chosen("Watermark", "Do Watermark");
  SubPage("Watermark/text")->setVisible(type == 1);
  SubPage("Watermark/image")->setVisible(type == 2);
}

void PreferencesWindow::UpdateTimestampRow() {
  // Only "Custom" (index 2) enables the custom timestamp picker.
  Row("Advanced", "Custom Timestamp")->SetRowEnabled(Chosen("Advanced", "File Timestamp") == 2);
}

void PreferencesWindow::UpdateScaleRows() {
  // These rows are hidden rather than disabled, unlike the other dependent rows.
  Row("Watermark", "Text Scale")->SetRowVisible(Chosen("Watermark", "Text Size") == 1);
  Row("Watermark", "Image Scale")->SetRowVisible(Chosen("Watermark", "Image Size") == 1);
}

// --- endings ---------------------------------------------------------------------------------

void PreferencesWindow::ApplyPreferences() {
  Settings& settings = context_.settings;
  // The old theme and size are kept before Store overwrites them, so changes can be detected. The
  // theme check comes second, so a theme change wins when both change.
  const std::string theme = settings.uiTheme;
  const int32_t iconSize = settings.uiSize;
  for (const auto& row : rows_) row->Store(settings);
  // The only language offered is the literal English entry, whose row stores nothing.
  settings.language = "en";
  if (settings.uiSize != iconSize) window_.rebuildRequest = RebuildRequest::IconSize;
  if (settings.uiTheme != theme) window_.rebuildRequest = RebuildRequest::Theme;
  // Colour correction runs only when one of its values is off neutral.
  settings.doImageColorCorrection = settings.imageBrightness != 0 || settings.imageContrast != 0 ||
                                    settings.imageGamma != 1.0f || settings.imageInvert != 0;
  // SaveSettings writes the whole record, including any colour and font list entries the choosers
  // added.
  SaveSettings(settings);
  RebuildMain();
  ClosePreferences(QDialog::Accepted);
}

void PreferencesWindow::ResetPreferences() {
  ConfirmResetToDefaults(this, context_.language, [this](bool yes) {
    if (!yes) return;
    Settings& settings = context_.settings;
    // The comparison uses what the window shows, not the stored settings, because the rows are
    // never stored on this path. The theme drop-down's data is the theme's folder name.
    const std::string shownTheme =
        Row("Interface", "UI Theme")->Find<QComboBox>()->currentData().toString().toStdString();
    const int shownIconSize = Chosen("Interface", "UI Size");
    // Resets the in-memory settings for the primary desktop, as the interactive program rather
    // than for the command line.
    SetDefaults(settings, /*forCommandLine=*/false, PrimaryDesktop());
    if (shownIconSize != settings.uiSize) window_.rebuildRequest = RebuildRequest::IconSize;
    if (shownTheme != settings.uiTheme) window_.rebuildRequest = RebuildRequest::Theme;
    SaveSettings(settings);
    RebuildMain();
    // The recent output folders are gone with the reset: the box must not offer them any more.
    window_.RefillOutputFolderBox();
    ClosePreferences(QDialog::Accepted);
  });
}

// The main window is rebuilt first. Only then is the output format selected and SettingsConfirmed
// emitted, which makes both land on the rebuilt widgets.
void PreferencesWindow::RebuildMain() {
  window_.RebuildMainWindow();
  // Both drop-downs list the offered formats in the same order.
  window_.OutputFormatBox()->setCurrentIndex(Chosen("Output", "Format"));
  emit window_.SettingsConfirmed();
}

void PreferencesWindow::ClosePreferences(int result) {
  QDialog::done(result);
  // The main window takes its own focus child back, so the list keeps its shortcuts.
  window_.activateWindow();
}

// Escape and the title bar's close button come here, so they also hand activation back to the main
// window.
void PreferencesWindow::reject() { ClosePreferences(); }

// --- lookups ---------------------------------------------------------------------------------

PrefRow* PreferencesWindow::Row(std::string_view group, std::string_view key) const {
  // A linear search that returns the first match, or nullptr when no row has that group and key.
  for (const auto& row : rows_) {
    if (row->Entry().group == group && row->Entry().key == key) return row.get();
  }
  return nullptr;
}

// Finds a row through its own Binds test instead of by group and key; nullptr when none binds the
// definition.
PrefRow* PreferencesWindow::RowFor(const SettingDef& def) const {
  for (const auto& row : rows_) {
    if (row->Binds(def)) return row.get();
  }
  return nullptr;
}

QWidget* PreferencesWindow::SubPage(std::string_view name) const {
  // Looked up with a string_view key; nullptr when no sub-page has that name.
  const auto found = subPages_.find(name);
  return found == subPages_.end() ? nullptr : found->second;
}

PreferencesWindow* OpenPreferences(MainWindow& window) {
  // Deleted when it closes. open() shows it window-modal and returns at once, so the caller
  // carries on while it is open.
  auto* preferences = new PreferencesWindow(window);
  preferences->setAttribute(Qt::WA_DeleteOnClose);
  preferences->open();
  return preferences;
}

}  // namespace pictorix
