// The small pieces that show colours and fonts on the preferences pages: colour names and
// swatches, colour drop-downs built from a comma-separated list, swatch buttons with their hex
// field, and the font drop-down. The choosers extend "Fonts", "Font Colors" and "Back Colors"
// in the settings record at once, so a new entry survives a cancelled window.
#pragma once

#include <QPixmap>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "i18n/language_table.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QWidget;

namespace pictorix {

// Colours as ParseHexColor gives them: red in bits 0-7, green in 8-15, blue in 16-23.
using ColourValue = uint32_t;

// The language text of a named colour, else "Color #" and the upper-cased hex text.
QString ColourName(const LanguageTable& language, std::string_view hex);
QPixmap ColourSwatch(ColourValue colour, int width, int height);
std::string ColourText(ColourValue colour);  // six upper-case hex digits

// One row per entry of the list (surrounding spaces removed), each with its swatch, name and
// the colour as item data; row 0 selected.
void FillColourBox(QComboBox* box, const LanguageTable& language, std::string_view list);
// Selects the first row carrying `colour`; no change when none does.
void SelectColourRow(QComboBox* box, ColourValue colour);
// The colour of the selected row; black when none is selected.
ColourValue SelectedColour(const QComboBox* box);
// The "..." beside a colour drop-down: asks for a colour starting at the selected one, then adds
// it to the drop-down and to `list` when new, and selects it. Returns while the requester is open.
void ChooseListColour(QWidget* parent, QComboBox* box, const LanguageTable& language,
                      std::string& list);

void SetSwatch(QAbstractButton* button, ColourValue colour);
void SetHexField(QLineEdit* field, ColourValue colour);
// A swatch button's click: asks for a colour starting at the field's; a different pick is then
// shown on the button and in the field. Returns while the requester is open.
void ChooseSwatchColour(QAbstractButton* button, QLineEdit* field);

// The font drop-down from "Fonts"; an empty list is first replaced by `font`.
void FillFontBox(QComboBox* box, std::string& fonts, const std::string& font);
// The "..." beside the font drop-down: asks for a font starting at the drop-down's name and the
// size field's points; the name (without commas) joins `fonts` when new and is selected, the
// size goes into the size field, and the style drop-down selects the row whose data matches the
// chosen style (none does for an underlined or struck-out font, which leaves it unchanged).
// Returns while the requester is open.
void ChooseFont(QWidget* parent, QComboBox* fontBox, QLineEdit* sizeField, QComboBox* styleBox,
                std::string& fonts);

}  // namespace pictorix
