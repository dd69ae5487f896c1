// The rows of the preferences window: which are enabled and shown, what they list, how typed
// text is read, and the colour, font and image choosers.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "preferences_fixture.h"
#include "ui/main/file_dialogs.h"
#include "ui/preferences/colour_choosers.h"
#include "ui/preferences/requesters.h"
#include "ui/preferences/text_fields.h"

namespace pictorix {
namespace {

using testing::PreferencesTest;

TEST_F(PreferencesTest, DependentRowsAndSubPagesFollowTheirDrivingControl) {
  PreferencesWindow& p = OpenPreferences();
  // enabled() asks both the row and its caption label, so a row whose caption keeps its own state
  // still fails the check.
  auto enabled = [&](const char* group, const char* key) {
    return RowOf(group, key).IsRowEnabled() && RowOf(group, key).Caption()->isEnabled();
  };
  auto shown = [&](const char* name) { return !p.SubPage(name)->isHidden(); };
  auto check = [&](const char* group, const char* key, bool on) {
    RowOf(group, key).Find<QCheckBox>()->setChecked(on);
  };
  auto choose = [&](const char* group, const char* key, int row) {
    RowOf(group, key).Find<QComboBox>()->setCurrentIndex(row);
  };

  // As opened with the defaults.
  EXPECT_FALSE(enabled("Transform", "Image Rotation"));
  EXPECT_FALSE(enabled("Transform", "Image Width"));
  EXPECT_FALSE(enabled("Advanced", "Custom Timestamp"));
  EXPECT_TRUE(shown("Input/tiff"));
  EXPECT_FALSE(shown("Input/raw"));
  EXPECT_TRUE(shown("Output/jpg"));
  EXPECT_FALSE(shown("Output/png"));
  EXPECT_FALSE(shown("Frame/solid"));
  EXPECT_FALSE(shown("Watermark/text") || shown("Watermark/image"));
  EXPECT_TRUE(RowOf("Watermark", "Text Scale").Caption()->isHidden());

  // Each box is checked and then cleared, so the rows must follow it both ways and not only on the
  // first change. The Do rows themselves and the unrelated flip row stay enabled throughout.
  for (const bool on : {true, false}) {
    check("Transform", "Do Image Rotation", on);
    for (const char* key : {"Image Rotation Type", "Image Rotation", "Image Rotation Back Color"}) {
      EXPECT_EQ(enabled("Transform", key), on) << key;
    }
    EXPECT_TRUE(enabled("Transform", "Do Image Rotation"));
    check("Transform", "Do Image Resize", on);
    for (const char* key : {"Image Width", "Image Height", "Keep Aspect Ratio", "Image Resize Type",
                            "Image Resize Algorithm"}) {
      EXPECT_EQ(enabled("Transform", key), on) << key;
    }
    // The unit drop-down inside the Image Width row is disabled along with the row, not only its
    // caption.
    EXPECT_EQ(RowOf("Transform", "Image Width").Find<QComboBox>()->isEnabled(), on);
    EXPECT_TRUE(enabled("Transform", "Do Image Flip Horizontal"));
    check("Adjustment", "Do Image Threshold", on);
    EXPECT_EQ(enabled("Adjustment", "Image Threshold"), on);
    check("Adjustment", "Do Image Dither", on);
    EXPECT_EQ(enabled("Adjustment", "Image Dither Algorithm"), on);
  }

  // RAW loads: which of the size rows and the tone mapping apply.
  const struct {
    int loadAs;
    bool sizes, toneMapping;
  } raw[] = {{0, false, false}, {1, true, false}, {2, true, false},
             {3, false, false}, {4, false, true}, {5, false, true}};
  // Only loadAs 1 and 2 enable the three size rows, and only 4 and 5 enable tone mapping. 0 and 3
  // leave all four rows disabled.
  for (const auto& r : raw) {
    choose("Input", "RAW Load As", r.loadAs);
    for (const char* key : {"RAW Header Size", "RAW Image Width", "RAW Image Height"}) {
      EXPECT_EQ(enabled("Input", key), r.sizes) << r.loadAs << " " << key;
    }
    EXPECT_EQ(enabled("Input", "RAW Tone Mapping"), r.toneMapping) << r.loadAs;
  }

  // Choosing 1 shows the solid-frame sub-page, and 0 hides it again.
  choose("Frame", "Do Frame", 1);
  EXPECT_TRUE(shown("Frame/solid"));
  choose("Frame", "Do Frame", 0);
  EXPECT_FALSE(shown("Frame/solid"));
  // Watermark type 1 shows only the text sub-page and 2 only the image one. The last step, 0,
  // hides both, as on opening.
  for (const auto& [type, text, image] :
       {std::tuple{1, true, false}, std::tuple{2, false, true}, std::tuple{0, false, false}}) {
    choose("Watermark", "Do Watermark", type);
    EXPECT_EQ(shown("Watermark/text"), text) << type;
    EXPECT_EQ(shown("Watermark/image"), image) << type;
  }
  // Each "Scale:" row follows its own sub-page's "Size:" drop-down. The drop-downs offer only
  // "Fixed"; a second entry stands in for the sizes that would show the rows.
  for (const char* key : {"Text Size", "Image Size"}) {
    RowOf("Watermark", key).Find<QComboBox>()->addItem("Proportional");
  }
  // The mixed pairs (1, 0) and (0, 1) show that each Scale row answers only to its own drop-down
  // and never to the other one.
  for (const auto& [textSize, imageSize] :
       {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{0, 0}}) {
    choose("Watermark", "Text Size", textSize);
    choose("Watermark", "Image Size", imageSize);
    EXPECT_EQ(!RowOf("Watermark", "Text Scale").Caption()->isHidden(), textSize == 1)
        << textSize << " " << imageSize;
    EXPECT_EQ(!RowOf("Watermark", "Image Scale").Caption()->isHidden(), imageSize == 1)
        << textSize << " " << imageSize;
  }
  // Only timestamp choice 2 enables the custom timestamp row; 1 and 0 disable it again.
  for (const auto& [stamp, custom] :
       {std::pair{2, true}, std::pair{1, false}, std::pair{0, false}}) {
    choose("Advanced", "File Timestamp", stamp);
    EXPECT_EQ(enabled("Advanced", "Custom Timestamp"), custom) << stamp;
  }

  // The states are applied on opening too.
  settings.doImageRotation = 1;
  // Each value is an index that showed or enabled something above: doFrame 1 showed the solid
  // page, doWatermark 2 the image page and fileTimestamp 2 the custom row, while rotation on
  // enables its colour row.
  settings.doFrame = 1;
  settings.doWatermark = 2;
  settings.fileTimestamp = 2;
  PreferencesWindow& again = OpenPreferences();
  EXPECT_TRUE(enabled("Transform", "Image Rotation Back Color"));
  EXPECT_TRUE(!again.SubPage("Frame/solid")->isHidden());
  EXPECT_TRUE(!again.SubPage("Watermark/image")->isHidden());
  EXPECT_TRUE(enabled("Advanced", "Custom Timestamp"));
}

TEST_F(PreferencesTest, PageListShowsOnePageAndItsName) {
  PreferencesWindow& p = OpenPreferences();
  EXPECT_EQ(p.windowTitle(), "Preferences...");
  EXPECT_EQ(p.size(), QSize(600, 350));
  QStringList names;
  for (int i = 0; i < p.PageList()->topLevelItemCount(); ++i) {
    names << p.PageList()->topLevelItem(i)->text(0);
  }
  EXPECT_EQ(names, QStringList({"General", "Interface", "Input", "Output", "Transform",
                                "Adjustment", "Frame", "Watermark", "Advanced"}));
  // The pages are visited out of order and then back to 0. Each step checks that exactly one of
  // the nine pages is visible and that its list name heads the page.
  for (int page : {4, 8, 0}) {
    p.PageList()->setCurrentItem(p.PageList()->topLevelItem(page));
    EXPECT_EQ(p.PageTitle()->text(), names[page]);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(!p.Page(i)->isHidden(), i == page) << page << " " << i;
  }
  // Rows stand 30 pixels apart with their captions from the language table.
  const PrefRow& updates = RowOf("General", "Update Range");
  EXPECT_EQ(updates.Caption()->text(), "Check for Updates:");
  // The caption is 160 wide from x=10, so it ends at 170, where the drop-down starts. It sits 3
  // pixels below the 21-high drop-down's top.
  EXPECT_EQ(updates.Caption()->geometry(), QRect(10, 43, 160, 20));
  EXPECT_EQ(updates.Find<QComboBox>()->geometry(), QRect(170, 40, 240, 21));
  // Index 5 of the update range list reads Never. Captions come from the language table rather
  // than from the setting keys, as the Save Window Position row shows.
  EXPECT_EQ(updates.Find<QComboBox>()->itemText(5), "Never");
  EXPECT_EQ(RowOf("General", "Save Window Position").Caption()->text(), "Save Window's Coords:");
  EXPECT_EQ(RowOf("Watermark", "Font Effect").Find<QComboBox>()->itemText(2), "Strikethrough");
}

TEST_F(PreferencesTest, UnitDropDownsShowTheirWholeEntriesInsideThePage) {
  PreferencesWindow& p = OpenPreferences();
  int units = 0;
  for (const auto& row : p.Rows()) {
    // Only rows shaped as a number carry a unit drop-down, and each of them must have one.
    if (row->Entry().shape != Shape::Number) continue;
    QComboBox* unit = row->Find<QComboBox>();
    ASSERT_NE(unit, nullptr);
    ++units;
    // Qt's own measure of what the entries need beside the arrow.
    EXPECT_GE(unit->width(), unit->sizeHint().width()) << row->Entry().key;
    EXPECT_GE(unit->width(), 70) << row->Entry().key;
    // The right edge may reach x=420 at most.
    EXPECT_LE(unit->geometry().right(), 420) << row->Entry().key;
  }
  // Requiring more than 10 such rows keeps the loop from passing with nothing checked.
  EXPECT_GT(units, 10);
  QComboBox* width = RowOf("Transform", "Image Width").Find<QComboBox>();
  EXPECT_EQ(width->itemText(1), "percent");
}

TEST_F(PreferencesTest, BitsPerPixelOffersTheFormatsDepthsAndStoresAutoForTheRest) {
  for (const auto& [stored, shown, back] :
       {std::tuple{0, "Auto", 0}, std::tuple{8, "8", 8}, std::tuple{16, "", 0}}) {
    settings.jpgBpp = stored;
    PreferencesWindow& p = OpenPreferences();
    QComboBox* box = RowOf("Output", "JPG BPP").Find<QComboBox>();
    EXPECT_EQ(box->count(), 3);  // "Auto", 8, 24
    EXPECT_EQ(box->currentText(), shown) << stored;
    p.OkButton()->click();
    EXPECT_EQ(settings.jpgBpp, back) << stored;
  }
}

TEST_F(PreferencesTest, TextFieldsAreStoredCleanAndNumbersReadAsWritten) {
  PreferencesWindow& p = OpenPreferences();
  // The mask mixes spaces at both ends, a CR/LF pair and a tab; OK stores it with all three
  // removed.
  RowOf("Advanced", "Filename Mask").Find<QLineEdit>()->setText("  %filename%\r\n_small\t.%ext% ");
  // $ marks hexadecimal, so $1F is stored as 31. Text with no number, like abc, is stored as 0.
  RowOf("Watermark", "Text X Offset").Find<QLineEdit>()->setText("$1F");
  RowOf("Watermark", "Text Y Offset").Find<QLineEdit>()->setText("abc");
  p.OkButton()->click();
  EXPECT_EQ(settings.filenameMask, "%filename%_small.%ext%");
  EXPECT_EQ(settings.textXOffset, 31);
  EXPECT_EQ(settings.textYOffset, 0);

  // Leading blanks are skipped and reading stops at the first non-digit, so -12x gives -12. $ is
  // hex and % is binary, and %102 stops at the 2 to give 2. A sign followed by a space, or text
  // not starting with a digit, gives 0. 4294967295 wraps to -1 in 32 bits.
  const std::pair<const char*, int32_t> numbers[] = {
      {" \t-12x", -12}, {"+7", 7}, {"$ff", 255}, {"-$10", -16}, {"%1011", 11},
      {"%102", 2},      {"x5", 0}, {"", 0},      {"- 5", 0},    {"4294967295", -1}};
  for (const auto& [text, value] : numbers) EXPECT_EQ(ReadWholeNumber(text), value) << text;
  // These cases hold when spaces are trimmed from the ends first and tabs, CR and LF are removed
  // afterwards. The space before the CR/LF pair is not at an end when trimming runs, so it
  // survives.
  EXPECT_EQ(CleanText("  a\tb \r\n"), "ab ");  // spaces go from the ends only
  EXPECT_EQ(CleanText(" \t a b \r\n"), " a b ");
  EXPECT_EQ(CleanText("  "), "");
}

TEST_F(PreferencesTest, ColourChoosersNameShowAndExtendTheirLists) {
  // A known colour is named even when written in lower case. An unknown one is named Color # plus
  // its hex in upper case.
  EXPECT_EQ(ColourName(language, "ff8000"), "Orange");
  EXPECT_EQ(ColourName(language, "123abc"), "Color #123ABC");

  // Splitting at commas gives three entries. The space before 00FF00 does not stop it matching the
  // selected colour, and the trailing comma gives an empty third entry.
  settings.fontColors = "FFFFFF, 00FF00,";
  settings.fontColor = "00FF00";
  PreferencesWindow& p = OpenPreferences();
  QComboBox* box = RowOf("Watermark", "Font Color").Find<QComboBox>();
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->currentText(), "Lime");
  EXPECT_EQ(box->itemText(2), "Color #");  // the empty entry after the trailing comma
  // The empty entry's swatch is drawn black.
  EXPECT_EQ(box->itemIcon(2).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::black));

  QColor picked(Qt::white);
  std::vector<QColor> starts;
  // The answerer records each colour the requester opens with and returns picked; the previous
  // answerer is put back at the end.
  const auto previous = SetColourAnswerer([&](QColor start) {
    starts.push_back(start);
    return std::optional<QColor>(picked);
  });
  QAbstractButton* more = RowOf("Watermark", "Font Color").Find<QAbstractButton>();
  more->click();  // white is listed: only selected
  EXPECT_EQ(box->currentText(), "White");
  // Picking a colour that is already listed leaves the stored list as it was.
  EXPECT_EQ(settings.fontColors, "FFFFFF, 00FF00,");
  box->setCurrentIndex(1);
  // 8000FF is not listed, so it is appended as a fourth entry and selected. The list text gains
  // ,8000FF after its trailing comma, which gives the double comma.
  picked = QColor(0x80, 0x00, 0xFF);
  more->click();
  EXPECT_EQ(box->count(), 4);
  EXPECT_EQ(box->currentText(), "Violet");
  EXPECT_EQ(settings.fontColors, "FFFFFF, 00FF00,,8000FF");
  // The requester starts at the selected row's colour.
  EXPECT_EQ(starts, (std::vector<QColor>{QColor(0, 255, 0), QColor(0, 255, 0)}));

  // A swatch button shows the picked colour and OK stores it.
  PrefRow& frameLeft = RowOf("Frame", "Solid Left Color");
  settings.solidLeftColor = "FF0000";  // the field, not the setting, is where it starts
  picked = QColor(0x12, 0xAB, 0x34);
  frameLeft.Find<QAbstractButton>()->click();
  // The requester opened on black, not on the FF0000 just put into settings.
  EXPECT_EQ(starts.back(), QColor(Qt::black));
  // The field holds the pick as six upper-case hex digits, and the button's 34x12 icon is filled
  // with it.
  EXPECT_EQ(frameLeft.Find<QLineEdit>()->text(), "12AB34");
  EXPECT_EQ(frameLeft.Find<QAbstractButton>()->icon().pixmap(34, 12).toImage().pixelColor(5, 5),
            picked);
  SetColourAnswerer([](QColor) { return std::nullopt; });  // cancelled: nothing changes
  frameLeft.Find<QAbstractButton>()->click();
  EXPECT_EQ(frameLeft.Find<QLineEdit>()->text(), "12AB34");
  p.OkButton()->click();
  // OK stores the field's text, and stores the Font Color selection, Violet, as 8000FF.
  EXPECT_EQ(settings.solidLeftColor, "12AB34");
  EXPECT_EQ(settings.fontColor, "8000FF");
  SetColourAnswerer(previous);
}

TEST_F(PreferencesTest, FontChooserAddsTheFaceAndSetsSizeAndStyle) {
  // With the font list emptied, opening fills it with the current font.
  settings.fonts.clear();
  settings.font = "Arial";
  PreferencesWindow& p = OpenPreferences();
  EXPECT_EQ(settings.fonts, "Arial");  // an empty list starts with the current font
  QComboBox* fonts = RowOf("Watermark", "Font").Find<QComboBox>();
  QComboBox* style = RowOf("Watermark", "Font Style").Find<QComboBox>();
  QLineEdit* size = RowOf("Watermark", "Font Size").Find<QLineEdit>();
  size->setText("17");
  // The chosen family holds a comma, and the list stores it as Odd Name, so the name cannot split
  // the comma-separated list.
  ChosenFont answer{"Odd, Name", 22, 256 + 512};
  // The requester opens on the selected family and on the size typed into the field, 17.
  const auto previous = SetFontAnswerer([&](const QString& family, int points) {
    EXPECT_EQ(family, "Arial");
    EXPECT_EQ(points, 17);
    return std::optional<ChosenFont>(answer);
  });
  QAbstractButton* more = RowOf("Watermark", "Font").Find<QAbstractButton>();
  more->click();
  EXPECT_EQ(settings.fonts, "Arial,Odd Name");
  EXPECT_EQ(fonts->currentText(), "Odd Name");
  EXPECT_EQ(size->text(), "22");
  // The flags 256 + 512 select the Bold Italic style row, which OK later stores as 3.
  EXPECT_EQ(style->currentText(), "Bold Italic");
  // Underlined: no style row has those flags, so the style stays; a known face is not added.
  SetFontAnswerer([&](const QString&, int) {
    // Arial is already listed, so the list keeps two names while the selection moves to Arial and
    // the size to 9.
    return std::optional<ChosenFont>(ChosenFont{"Arial", 9, 256 + 4});
  });
  more->click();
  EXPECT_EQ(settings.fonts, "Arial,Odd Name");
  EXPECT_EQ(fonts->currentText(), "Arial");
  EXPECT_EQ(style->currentText(), "Bold Italic");
  p.OkButton()->click();
  EXPECT_EQ(settings.font, "Arial");
  EXPECT_EQ(settings.fontSize, 9);
  EXPECT_EQ(settings.fontStyle, 3);
  SetFontAnswerer(previous);
}

TEST_F(PreferencesTest, WatermarkImageDialogFillsThePathField) {
  // The stored path starts with a space. The dialog is opened on the path without it, yet the
  // setting keeps the space until OK.
  settings.image = " /pictures/old.png";
  FileDialogRequest asked;
  const auto previous = SetDialogAnswerer([&](const FileDialogRequest& request) {
    asked = request;
    return QStringList{"/pictures/new mark.png"};
  });
  PreferencesWindow& p = OpenPreferences();
  RowOf("Watermark", "Image").Find<QAbstractButton>()->click();
  EXPECT_EQ(asked.title, "Select Watermark Image");
  EXPECT_EQ(asked.start, "/pictures/old.png");
  ASSERT_EQ(asked.filters.size(), 5u);
  // There are five filters: the first joins the image patterns and the last matches all files.
  EXPECT_EQ(asked.filters.front().second, "*.png;*.bmp;*.rle;*.dib;*.jpg;*.jpeg;*.jpe;*.jif");
  EXPECT_EQ(asked.filters.back(), (FileFilter{"All Files", "*.*"}));
  // The answer's first path goes into the field with its space kept.
  EXPECT_EQ(RowOf("Watermark", "Image").Find<QLineEdit>()->text(), "/pictures/new mark.png");
  EXPECT_EQ(settings.image, " /pictures/old.png");  // not before OK
  p.OkButton()->click();
  EXPECT_EQ(settings.image, "/pictures/new mark.png");
  SetDialogAnswerer(previous);
}

TEST_F(PreferencesTest, ThemeListSortsDisplayNamesAndFallsBackToTheFirst) {
  settings.uiTheme = "no such theme";
  Open();
  // The unknown name is set again after Open, so the preferences window meets it itself.
  settings.uiTheme = "no such theme";
  OpenPreferences();
  QComboBox* box = RowOf("Interface", "UI Theme").Find<QComboBox>();
  ASSERT_EQ(box->count(), 2);
  // Item data holds each theme's id, and the order follows the display names. An unknown stored
  // name selects index 0.
  EXPECT_EQ(box->itemData(0).toString(), "contrast");
  EXPECT_EQ(box->itemData(1).toString(), "handdrawn");
  EXPECT_EQ(box->currentIndex(), 0);
  // With no display names, the box offers a single None entry.
  themes.displayNames.clear();
  OpenPreferences();
  box = RowOf("Interface", "UI Theme").Find<QComboBox>();
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->currentText(), "None");
}

}  // namespace
}  // namespace pictorix
