/*
 * Fills and reads the preferences' colour and font choosers. A ColourValue holds red in the low
 * byte, green in the next and blue in the third. The colour and font lists are comma-separated
 * strings, and the choose functions extend them. FillColourBox and FillFontBox build a combo box
 * from such a list. ChooseListColour and ChooseFont open a picker that answers later; a new answer
 * is added to both the box and the list string and then selected. The swatch helpers keep a
 * button's icon and a hex field in step. The callbacks hold QPointers, so widgets destroyed before
 * the picker answers are left alone.
 */
#include "ui/preferences/colour_choosers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <array>

#include "engine/stages/geometry_stages.h"
#include "settings/settings.h"
#include "settings/text_case.h"
#include "ui/preferences/requesters.h"
#include "ui/preferences/text_fields.h"

namespace pictorix {

namespace {

struct NamedColour {
  const char* name;
  const char* hex;
};

// Maps uppercase six-digit hex to a "Preferences" language key; ColourName compares against the
// hex column.
constexpr std::array<NamedColour, 19> kNamedColours = {{
    {"Black", "000000"},  {"Silver", "C0C0C0"}, {"Gray", "808080"},   {"White", "FFFFFF"},
    {"Maroon", "800000"}, {"Red", "FF0000"},    {"Purple", "800080"}, {"Fuchsia", "FF00FF"},
    {"Green", "008000"},  {"Lime", "00FF00"},   {"Olive", "808000"},  {"Yellow", "FFFF00"},
    {"Navy", "000080"},   {"Blue", "0000FF"},   {"Teal", "008080"},   {"Aqua", "00FFFF"},
    {"Orange", "FF8000"}, {"Brown", "804000"},  {"Violet", "8000FF"},
}};

// Trims spaces only, not tabs: "  Red " gives "Red", and an all-space entry gives empty.
std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Calls `visit` with every entry of a comma-separated list, surrounding spaces removed; an
// empty list and a trailing comma give empty entries, as the list reads.
template <typename Visit>
void ForEachEntry(std::string_view list, Visit visit) {
  // "FF0000, 00FF00," visits "FF0000", "00FF00" and "". An empty list still visits once, so
  // FillColourBox always adds at least one row.
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    // When no comma is left, substr with npos takes the rest of the list.
    visit(TrimSpaces(list.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

// 0x0080FF becomes QColor(255, 128, 0): the low byte is red.
QColor ToQColor(ColourValue colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

// Inverse of ToQColor: QColor(255, 128, 0) packs to 0x0080FF.
ColourValue FromQColor(const QColor& colour) {
  return static_cast<ColourValue>(colour.red()) | static_cast<ColourValue>(colour.green()) << 8 |
         static_cast<ColourValue>(colour.blue()) << 16;
}

void AddColourRow(QComboBox* box, const LanguageTable& language, std::string_view hex,
                  ColourValue colour) {
  // The packed colour is stored as uint item data so that findData and currentData return it
  // unchanged.
  box->addItem(QIcon(ColourSwatch(colour, 16, 16)), ColourName(language, hex),
               static_cast<uint>(colour));
}

}  // namespace

QString ColourName(const LanguageTable& language, std::string_view hex) {
  // Uppercasing lets "ff0000" match "FF0000"; a hex value not in the table is shown as the "Color"
  // text followed by " #" and the hex.
  const std::string upper = ToUpperAscii(hex);
  for (const NamedColour& named : kNamedColours) {
    if (upper == named.hex)
      return QString::fromStdString(language.LookupText("Preferences", named.name));
  }
  return QString::fromStdString(language.LookupText("Preferences", "Color") + " #" + upper);
}

QPixmap ColourSwatch(ColourValue colour, int width, int height) {
  QPixmap swatch(width, height);
  swatch.fill(ToQColor(colour));
  return swatch;
}

std::string ColourText(ColourValue colour) {
  return FormatColor(static_cast<uint8_t>(colour & 0xFF),
                     static_cast<uint8_t>((colour >> 8) & 0xFF),
                     static_cast<uint8_t>((colour >> 16) & 0xFF));
}

void FillColourBox(QComboBox* box, const LanguageTable& language, std::string_view list) {
  box->clear();
  ForEachEntry(list, [&](std::string_view entry) {
    AddColourRow(box, language, entry, ParseHexColor(entry));
  });
  box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

void SelectColourRow(QComboBox* box, ColourValue colour) {
  // A colour not in the box leaves the selection unchanged.
  const int row = box->findData(static_cast<uint>(colour));
  if (row >= 0) box->setCurrentIndex(row);
}

ColourValue SelectedColour(const QComboBox* box) {
  // No selection reads as 0.
  return box->currentIndex() < 0 ? 0 : box->currentData().toUInt();
}

void ChooseListColour(QWidget* parent, QComboBox* box, const LanguageTable& language,
                      std::string& list) {
  // `language` and `list` are captured by reference and must outlive the picker.
  AskForColour(parent, ToQColor(SelectedColour(box)),
               [box = QPointer(box), &language, &list](std::optional<QColor> picked) {
                 if (!picked || box.isNull()) return;
                 const ColourValue colour = FromQColor(*picked);
                 bool known = false;
                 // Entries are compared by parsed value, so "ff0000" in the list counts as FF0000
                 // and is not added again.
                 ForEachEntry(list, [&](std::string_view entry) {
                   known = known || ParseHexColor(entry) == colour;
                 });
                 if (!known) {
                   const std::string hex = ColourText(colour);
                   AddColourRow(box, language, hex, colour);
                   list += "," + hex;
                 }
                 SelectColourRow(box, colour);
               });
}

void SetSwatch(QAbstractButton* button, ColourValue colour) {
  button->setIconSize(QSize(34, 12));
  button->setIcon(QIcon(ColourSwatch(colour, 34, 12)));
}

void SetHexField(QLineEdit* field, ColourValue colour) {
  field->setText(QString::fromStdString(ColourText(colour)));
}

void ChooseSwatchColour(QAbstractButton* button, QLineEdit* field) {
  // The field's text, not the swatch, gives the starting colour.
  const ColourValue current = ParseHexColor(field->text().toStdString());
  AskForColour(
      button->window(), ToQColor(current),
      [button = QPointer(button), field = QPointer(field), current](std::optional<QColor> picked) {
        // Picking the current colour again changes nothing.
        if (!picked || FromQColor(*picked) == current || !button || !field) return;
        SetSwatch(button, FromQColor(*picked));
        SetHexField(field, FromQColor(*picked));
      });
}

void FillFontBox(QComboBox* box, std::string& fonts, const std::string& font) {
  // An empty list is seeded with the current font so the box has a row to select.
  if (fonts.empty()) fonts = font;
  box->clear();
  ForEachEntry(fonts, [&](std::string_view entry) {
    box->addItem(QString::fromStdString(std::string(entry)));
  });
  box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

void ChooseFont(QWidget* parent, QComboBox* fontBox, QLineEdit* sizeField, QComboBox* styleBox,
                std::string& fonts) {
  AskForFont(parent, fontBox->currentText(), ReadWholeNumber(sizeField->text()),
             [fontBox = QPointer(fontBox), sizeField = QPointer(sizeField),
              styleBox = QPointer(styleBox), &fonts](std::optional<ChosenFont> chosen) {
               if (!chosen || !fontBox || !sizeField || !styleBox) return;
               // Commas separate the entries of "Fonts", so a family name cannot keep them.
               QString family = chosen->family;
               // "Foo, Sans" becomes "Foo Sans".
               family.remove(',');
               const std::string name = family.toStdString();
               bool known = false;
               // Names must match exactly, letter case included.
               ForEachEntry(fonts, [&](std::string_view entry) { known = known || entry == name; });
               if (!known) {
                 fontBox->addItem(family);
                 fonts += "," + name;
               }
               fontBox->setCurrentIndex(fontBox->findText(family, Qt::MatchExactly));
               sizeField->setText(QString::number(chosen->points));
               // The style changes only when the chosen flags match a row's data.
               const int style = styleBox->findData(chosen->flags);
               if (style >= 0) styleBox->setCurrentIndex(style);
             });
}

}  // namespace pictorix
