/*
 * Builds each preferences row from its table entry: MakeRow picks a PrefRow subclass by the
 * entry's shape, and its constructor places a caption and its controls at the row's y, recording
 * each through Place. Load copies the setting's text from a Settings record into the controls, and
 * Store writes it back. Both go through the setting definitions PrefRow resolves from the entry's
 * group and key, so a row with no key neither reads nor writes. Chooser rows add a "..." button.
 * The colour and font lists are read from the live record held in RowContext, and the colour
 * chooser extends that record's list directly.
 */
#include "ui/preferences/row_shapes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "engine/stages/geometry_stages.h"
#include "settings/format_catalogue.h"
#include "settings/ini_file.h"
#include "settings/text_case.h"
#include "ui/main/file_dialogs.h"
#include "ui/main/main_window.h"
#include "ui/main/theme.h"
#include "ui/main/ui_text.h"
#include "ui/preferences/colour_choosers.h"
#include "ui/preferences/text_fields.h"

namespace pictorix {

namespace {

// Column layout shared by the rows: values start at x 170 and unit boxes at x 340.
constexpr int kValueX = 170;
constexpr int kUnitX = 340;
constexpr int kUnitWidth = 70;
constexpr int kPageRight = 420;  // the narrowest page's inner width

// The spin of a slider row. Whatever is typed is taken: it is read as a number (whole, or with
// two decimals for hundredths) and clamped into the range as it is typed, so the trackbar
// follows each key; the text shows the clamped value once editing ends.
class PairedSpin : public QSpinBox {
 public:
  // Keyboard tracking makes valueChanged fire on each key, so the paired trackbar moves while the
  // user types.
  PairedSpin(QWidget* parent, bool hundredths) : QSpinBox(parent), hundredths_(hundredths) {
    setKeyboardTracking(true);
  }

 protected:
  // Any text is acceptable, so typing is never blocked; valueFromText does the clamping instead.
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
  // Example with hundredths and a range of 0 to 200: "1.234" reads as round(123.4) = 123, and "5"
  // reads as 500, clamped to 200.
  int valueFromText(const QString& text) const override {
    const double read = hundredths_
                            ? std::round(ParseIniFloat(text.trimmed().toStdString()) * 100.0)
                            : ReadWholeNumber(text);
    return static_cast<int>(std::clamp<double>(read, minimum(), maximum()));
  }
  QString textFromValue(int value) const override {
    // Hundredths show with two decimals, so 150 shows as 1.50.
    return hundredths_ ? QString::number(value / 100.0, 'f', 2) : QString::number(value);
  }

 private:
  bool hundredths_;
};

// Stores the chosen position as its index, so stored values follow the order of entry.choices;
// literal choices skip translation.
class DropDownRow : public PrefRow {
 public:
  DropDownRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    box_ = Place(new QComboBox(page), {kValueX, y, 240, 21});
    for (const Choice& choice : entry.choices) {
      box_->addItem(choice.literal ? QString(choice.text)
                                   : UiText(context.language, "Preferences", choice.text),
                    choice.data);
    }
  }
  // A row without a setting always shows its first entry.
  void Load(const Settings& settings) override {
    box_->setCurrentIndex(def_ != nullptr ? IntValue(settings) : 0);
  }
  void Store(Settings& settings) const override {
    if (def_ != nullptr) Put(settings, std::to_string(box_->currentIndex()));
  }

 private:
  QComboBox* box_;
};

class CheckBoxRow : public PrefRow {
 public:
  CheckBoxRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    check_ = Place(new QCheckBox(page), {kValueX, y, 240, 20});
  }
  // Any nonzero stored number checks the box; Store always writes back 1 or 0.
  void Load(const Settings& settings) override { check_->setChecked(IntValue(settings) != 0); }
  void Store(Settings& settings) const override { Put(settings, check_->isChecked() ? "1" : "0"); }

 private:
  QCheckBox* check_;
};

class TextRow : public PrefRow {
 public:
  TextRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y, int width = 240)
      : PrefRow(entry, context, page, y) {
    field_ = Place(new QLineEdit(page), {kValueX, y, width, 20});
  }
  // Shown as stored; cleaned on the way back.
  void Load(const Settings& settings) override {
    field_->setText(QString::fromStdString(Value(settings)));
    field_->setCursorPosition(0);  // a long text shows its beginning
  }
  void Store(Settings& settings) const override {
    // What reaches the record is the CleanText form, so reopening shows the trimmed text, not what
    // was typed.
    Put(settings, CleanText(field_->text()).toStdString());
  }

 protected:
  QLineEdit* field_;
};

class NumberRow : public PrefRow {
 public:
  NumberRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    field_ = Place(new QLineEdit(page), {kValueX, y, 160, 20});
    // Digits only, as typed; a stored negative offset is still shown and read back.
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field_));
    unit_ = Place(new QComboBox(page), {kUnitX, y - 1, kUnitWidth, 21});
    for (const Choice& choice : entry.choices) {
      unit_->addItem(UiText(context.language, "Preferences", choice.text));
    }
    unit_->setCurrentIndex(0);
    // Wide enough for its longest entry ("percent" does not fit the usual 70 pixels beside the
    // arrow); it still ends inside the page.
    unit_->resize(std::clamp(unit_->sizeHint().width(), kUnitWidth, kPageRight - kUnitX),
                  unit_->height());
  }
  void Load(const Settings& settings) override {
    // The unit setting, when the entry names one, holds the unit combo's index.
    field_->setText(QString::number(IntValue(settings)));
    if (unitDef_ != nullptr) {
      unit_->setCurrentIndex(ParseLeadingInt(SettingToText(settings, *unitDef_)));
    }
  }
  void Store(Settings& settings) const override {
    // The typed text goes through ReadWholeNumber, so "12px" stores 12 and an empty field stores
    // 0.
    Put(settings, std::to_string(ReadWholeNumber(field_->text())));
    if (unitDef_ != nullptr) {
      SetSettingFromText(settings, *unitDef_, std::to_string(unit_->currentIndex()));
    }
  }

 private:
  QLineEdit* field_;
  QComboBox* unit_;
};

class SliderRow : public PrefRow {
 public:
  SliderRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    // Brightness and contrast run from -100 on the spin but from 0 on the trackbar.
    offset_ = entry.scale == SliderScale::Centred ? -entry.low : 0;
    // With low -100 and high 100 the offset is 100: the trackbar runs from 0 to 200, and a spin
    // value of 25 puts it at 125.
    track_ = Place(new QSlider(Qt::Horizontal, page), {kValueX, y, 170, 20});
    track_->setRange(entry.low + offset_, entry.high + offset_);
    spin_ = Place(new PairedSpin(page, entry.scale == SliderScale::Hundredths), {340, y, 70, 20});
    // The spin keeps the entry's own range; only the trackbar is shifted.
    spin_->setRange(entry.low, entry.high);
    // Each side updates the other with its signals blocked, so neither starts the other again.
    QObject::connect(track_, &QSlider::valueChanged, spin_, [this](int value) {
      const QSignalBlocker quiet(spin_);
      spin_->setValue(value - offset_);
    });
    QObject::connect(spin_, &QSpinBox::valueChanged, track_, [this](int value) {
      const QSignalBlocker quiet(track_);
      track_->setValue(value + offset_);
    });
  }
  void Load(const Settings& settings) override {
    // Hundredths settings are stored as decimals: "1.5" loads as lround(150.0) = 150.
    const int value = entry_.scale == SliderScale::Hundredths
                          ? static_cast<int>(std::lround(ParseIniFloat(Value(settings)) * 100.0))
                          : IntValue(settings);
    // Setting the spin first lets its range clamp the stored value. The trackbar then copies
    // spin_->value() with its signals blocked, which also covers the case where the spin did not
    // change and emitted nothing.
    spin_->setValue(value);
    const QSignalBlocker quiet(track_);
    track_->setValue(spin_->value() + offset_);
  }
  void Store(Settings& settings) const override {
    // Store reverses the scaling, writing 150 back as "1.50".
    Put(settings, entry_.scale == SliderScale::Hundredths
                      ? QString::number(spin_->value() / 100.0, 'f', 2).toStdString()
                      : std::to_string(spin_->value()));
  }

 private:
  int offset_ = 0;
  QSlider* track_;
  QSpinBox* spin_;
};

class SwatchRow : public PrefRow {
 public:
  SwatchRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    button_ = Place(new QToolButton(page), {kValueX, y - 1, 44, 22});
    field_ = Place(new QLineEdit(page), {220, y, 190, 20});
    field_->setReadOnly(true);
    // The click handler gets both controls, and Store reads the colour back from the field's text,
    // not from the button.
    QObject::connect(button_, &QToolButton::clicked, field_,
                     [this] { ChooseSwatchColour(button_, field_); });
  }
  void Load(const Settings& settings) override {
    const ColourValue colour = ParseHexColor(Value(settings));
    SetSwatch(button_, colour);
    SetHexField(field_, colour);
  }
  void Store(Settings& settings) const override {
    Put(settings, ColourText(ParseHexColor(field_->text().toStdString())));
  }

 private:
  QToolButton* button_;
  QLineEdit* field_;
};

// The colour drop-down's list lives in the settings record, where the "..." extends it.
class ColourListRow : public PrefRow {
 public:
  ColourListRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    box_ = Place(new QComboBox(page), {kValueX, y, 214, 21});
    box_->setIconSize(QSize(16, 16));
    // The entry's listKey must name a setting whose field holds a std::string member pointer;
    // otherwise std::get throws std::bad_variant_access.
    list_ = std::get<std::string Settings::*>(FindSetting(entry.group, entry.listKey)->field);
    QObject::connect(PlaceChooserButton(), &QAbstractButton::clicked, box_, [this] {
      // The chooser edits the list in the live record from RowContext, not the record passed to
      // Load or Store, so what it adds goes to that record outside Store.
      ChooseListColour(box_->window(), box_, context_.language, context_.settings.*list_);
    });
  }
  void Load(const Settings& settings) override {
    // The list comes from the record being loaded; the selection is then matched by parsed colour
    // value.
    FillColourBox(box_, context_.language, settings.*list_);
    SelectColourRow(box_, ParseHexColor(Value(settings)));
  }
  void Store(Settings& settings) const override { Put(settings, ColourText(SelectedColour(box_))); }

 private:
  QComboBox* box_;
  std::string Settings::*list_;
};

// The "..." is wired by the window: the font requester also sets the size and style rows.
class FontListRow : public PrefRow {
 public:
  FontListRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    box_ = Place(new QComboBox(page), {kValueX, y, 214, 21});
    PlaceChooserButton();
  }
  void Load(const Settings& settings) override {
    // The font names offered come from the live record's list, with the loaded record's font
    // passed alongside; setCurrentText then shows the stored name.
    FillFontBox(box_, context_.settings.fonts, settings.font);
    box_->setCurrentText(QString::fromStdString(Value(settings)));
  }
  void Store(Settings& settings) const override {
    // Whatever text the box shows is stored as it is.
    Put(settings, box_->currentText().toStdString());
  }

 private:
  QComboBox* box_;
};

class ImagePathRow : public TextRow {
 public:
  ImagePathRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : TextRow(entry, context, page, y, 214) {
    QObject::connect(PlaceChooserButton(), &QAbstractButton::clicked, field_, [this] {
      SelectWatermarkImage(field_->window(), context_.language, field_->text().trimmed(),
                           [field = QPointer(field_)](const QString& chosen) {
                             if (field && !chosen.isEmpty()) field->setText(chosen);
                           });
    });
  }
};

// Date settings count local wall-clock seconds, so the picker shows them as UTC: what it shows
// is exactly what is stored, seconds included, whatever the zone.
class DateTimeRow : public PrefRow {
 public:
  DateTimeRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    picker_ = Place(new QDateTimeEdit(page), {kValueX, y, 240, 21});
    // UTC on both sides means no zone offset is applied: a stored 0 shows as 1970/01/01 00:00.
    picker_->setTimeSpec(Qt::UTC);
    picker_->setDisplayFormat("yyyy/MM/dd HH:mm");
  }
  void Load(const Settings& settings) override {
    picker_->setDateTime(QDateTime::fromSecsSinceEpoch(IntValue(settings), Qt::UTC));
  }
  void Store(Settings& settings) const override {
    Put(settings, std::to_string(picker_->dateTime().toSecsSinceEpoch()));
  }

 private:
  QDateTimeEdit* picker_;
};

// The installed themes by display name, sorted by folder name without regard to case; each
// entry remembers its folder. "None" stands alone when no theme is installed.
class ThemeRow : public PrefRow {
 public:
  ThemeRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    box_ = Place(new QComboBox(page), {kValueX, y, 240, 21});
  }
  void Load(const Settings& settings) override {
    // The list is rebuilt from context_.themes on every Load.
    box_->clear();
    std::vector<std::pair<std::string, std::string>> themes(context_.themes.displayNames.begin(),
                                                            context_.themes.displayNames.end());
    // Sorting is by folder name only, case folded in ASCII; stable_sort keeps equal folders in
    // their incoming order.
    std::stable_sort(themes.begin(), themes.end(), [](const auto& a, const auto& b) {
      return ToLowerAscii(a.first) < ToLowerAscii(b.first);
    });
    // At most 128 themes are offered, the first ones after sorting; themes with an empty display
    // name are skipped.
    if (themes.size() > 128) themes.resize(128);
    for (const auto& [folder, name] : themes) {
      if (!name.empty())
        box_->addItem(QString::fromStdString(name), QString::fromStdString(folder));
    }
    if (box_->count() == 0) {
      // The fallback item carries an empty folder, so choosing OK with only None listed stores an
      // empty string.
      box_->addItem(UiText(context_.language, "Preferences", "None"), QString());
    }
    // findData gives -1 for a folder not in the list; max then selects the first item.
    box_->setCurrentIndex(std::max(0, box_->findData(QString::fromStdString(Value(settings)))));
  }
  void Store(Settings& settings) const override {
    Put(settings, box_->currentData().toString().toStdString());
  }

 private:
  QComboBox* box_;
};

// The offered formats, each with its entry index as item data.
class FormatRow : public PrefRow {
 public:
  FormatRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y),
        offered_(entry.shape == Shape::InputFormat ? OfferedInputFormats()
                                                   : OfferedOutputFormats()) {
    box_ = Place(new QComboBox(page), {kValueX, y, 240, 21});
  }
  void Load(const Settings& settings) override {
    if (entry_.shape == Shape::OutputFormat) {
      // Output formats are listed by the main window's own filler, and the stored value is not
      // passed to it.
      context_.window.FillOutputFormatBox(box_, /*withDescriptions=*/false);
      return;
    }
    FillFormatBox(box_, offered_, Value(settings), IconSets::Icon(context_.icons.menu, "New"),
                  /*withDescriptions=*/false);
  }
  void Store(Settings& settings) const override {
    const QVariant data = box_->currentData();
    if (!data.isValid()) return;
    // Item data holds the index into offered_; invalid data or an index past its end leaves the
    // setting unchanged.
    const auto index = static_cast<size_t>(data.toInt());
    if (index < offered_.size()) Put(settings, offered_[index]);
  }

 private:
  const std::vector<std::string>& offered_;
  QComboBox* box_;
};

// "Auto" (0), then the depths the format accepts.
class BitsPerPixelRow : public PrefRow {
 public:
  BitsPerPixelRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
      : PrefRow(entry, context, page, y) {
    box_ = Place(new QComboBox(page), {kValueX, y, 240, 21});
    box_->addItem(UiText(context.language, "Preferences", "Auto"));
    if (const OutputFormatEntry* format = FindOutputFormat(entry.format)) {
      // Depths come from the output format the entry names; an unknown format leaves only Auto.
      for (int depth : ParseDepthList(format->depths)) box_->addItem(QString::number(depth));
    }
  }
  // A depth the format does not accept selects nothing, which OK then stores as "Auto".
  void Load(const Settings& settings) override {
    const int value = IntValue(settings);
    // A stored 0 selects Auto; any other value is looked up as text, so 24 selects the item "24".
    box_->setCurrentIndex(value == 0 ? 0 : box_->findText(QString::number(value)));
  }
  void Store(Settings& settings) const override {
    // Index 0 (Auto) and -1 (nothing selected) both store 0.
    Put(settings, box_->currentIndex() < 1 ? "0" : box_->currentText().toStdString());
  }

 private:
  QComboBox* box_;
};

}  // namespace

PrefRow::PrefRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y)
    : entry_(entry), context_(context), page_(page), y_(y) {
  // An empty key or unit key leaves the definition null, which makes Value return an empty string
  // and makes Put do nothing.
  if (!entry.key.empty()) def_ = FindSetting(entry.group, entry.key);
  if (!entry.unitKey.empty()) unitDef_ = FindSetting(entry.group, entry.unitKey);
  captionText_ = UiText(context.language, "Preferences", entry.caption);
  caption_ = new QLabel(captionText_, page);
  // The caption sits 3 pixels below the row's y, left of the value column at 170.
  caption_->setGeometry(10, y + 3, 160, 20);
}

QAbstractButton* PrefRow::PlaceChooserButton() {
  // At the right end of the value column: x 389 plus 22 pixels ends at 411, beside a 214-wide box
  // that ends at 384.
  auto* button = Place(new QToolButton(page_), {389, y_ - 1, 22, 22});
  button->setText("...");
  return button;
}

void PrefRow::SetRowEnabled(bool enabled) {
  caption_->setEnabled(enabled);
  // The caption and every placed control change together, so IsRowEnabled can read the caption's
  // state alone.
  for (QWidget* control : controls_) control->setEnabled(enabled);
}

void PrefRow::SetRowVisible(bool visible) {
  caption_->setVisible(visible);
  for (QWidget* control : controls_) control->setVisible(visible);
}

bool PrefRow::IsRowEnabled() const { return caption_->isEnabled(); }

void PrefRow::OnChange(std::function<void()> handler) {
  // Only a first control that is a combo box or a check box gets the handler; for other rows the
  // call connects nothing. The control is the connection's context, so the connection ends with
  // it.
  QWidget* first = controls_.front();
  if (auto* box = qobject_cast<QComboBox*>(first)) {
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [handler] { handler(); });
  } else if (auto* check = qobject_cast<QCheckBox*>(first)) {
    QObject::connect(check, &QCheckBox::toggled, check, [handler] { handler(); });
  }
}

std::string PrefRow::Value(const Settings& settings) const {
  // Settings are read and written as text through the settings table.
  return def_ != nullptr ? SettingToText(settings, *def_) : std::string();
}

void PrefRow::Put(Settings& settings, const std::string& value) const {
  if (def_ != nullptr) SetSettingFromText(settings, *def_, value);
}

int PrefRow::IntValue(const Settings& settings) const { return ParseLeadingInt(Value(settings)); }

std::unique_ptr<PrefRow> MakeRow(const RowEntry& entry, const RowContext& context, QWidget* page,
                                 int y) {
  switch (entry.shape) {
    case Shape::DropDown:
      return std::make_unique<DropDownRow>(entry, context, page, y);
    case Shape::CheckBox:
      return std::make_unique<CheckBoxRow>(entry, context, page, y);
    case Shape::Text:
      return std::make_unique<TextRow>(entry, context, page, y);
    case Shape::Number:
      return std::make_unique<NumberRow>(entry, context, page, y);
    case Shape::Slider:
      return std::make_unique<SliderRow>(entry, context, page, y);
    case Shape::Swatch:
      return std::make_unique<SwatchRow>(entry, context, page, y);
    case Shape::ColourList:
      return std::make_unique<ColourListRow>(entry, context, page, y);
    case Shape::FontList:
      return std::make_unique<FontListRow>(entry, context, page, y);
    case Shape::ImagePath:
      return std::make_unique<ImagePathRow>(entry, context, page, y);
    case Shape::DateTime:
      return std::make_unique<DateTimeRow>(entry, context, page, y);
    case Shape::Theme:
      return std::make_unique<ThemeRow>(entry, context, page, y);
    case Shape::InputFormat:
    case Shape::OutputFormat:
      return std::make_unique<FormatRow>(entry, context, page, y);
    case Shape::BitsPerPixel:
      return std::make_unique<BitsPerPixelRow>(entry, context, page, y);
  }
  // Reached only for a shape value outside the cases above; the caller gets null.
  return nullptr;
}

}  // namespace pictorix
