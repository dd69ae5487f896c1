// One small binder per row shape: it builds the row's caption and value controls at the row's
// place, fills them from the settings record and writes them back. Rows reach their setting
// through the settings table, so every shape serves any setting of its kind.
#pragma once

#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_table.h"
#include "ui/preferences/preference_table.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace pictorix {

class LanguageTable;
class MainWindow;
struct IconSets;
struct ThemeList;

// What rows need besides their own controls.
struct RowContext {
  const LanguageTable& language;
  Settings& settings;  // the choosers extend its font and colour lists at once
  const ThemeList& themes;
  const IconSets& icons;
  MainWindow& window;
};

class PrefRow {
 public:
  PrefRow(const RowEntry& entry, const RowContext& context, QWidget* page, int y);
  virtual ~PrefRow() = default;

  const RowEntry& Entry() const { return entry_; }
  // True when the row edits this setting (its value or its unit).
  bool Binds(const SettingDef& def) const { return &def == def_ || &def == unitDef_; }

  virtual void Load(const Settings& settings) = 0;
  virtual void Store(Settings& settings) const = 0;

  // Caption included.
  void SetRowEnabled(bool enabled);
  void SetRowVisible(bool visible);
  bool IsRowEnabled() const;

  // Runs `handler` whenever the user changes the row's first control.
  void OnChange(std::function<void()> handler);

  // The row's controls in the order they stand, for the window's rules and for tests.
  template <typename W>
  W* Find(int nth = 0) const {
    for (QWidget* control : controls_) {
      if (auto* found = qobject_cast<W*>(control); found != nullptr && nth-- == 0) return found;
    }
    return nullptr;
  }
  QLabel* Caption() const { return caption_; }
  const std::vector<QWidget*>& Controls() const { return controls_; }

 protected:
  template <typename W>
  W* Place(W* control, QRect place) {
    control->setGeometry(place);
    control->setAccessibleName(captionText_);
    controls_.push_back(control);
    return control;
  }
  // The "..." button of a chooser row.
  QAbstractButton* PlaceChooserButton();

  std::string Value(const Settings& settings) const;
  void Put(Settings& settings, const std::string& value) const;
  int IntValue(const Settings& settings) const;

  const RowEntry& entry_;
  const RowContext& context_;
  const SettingDef* def_ = nullptr;
  const SettingDef* unitDef_ = nullptr;
  QWidget* page_;
  int y_;
  QString captionText_;
  QLabel* caption_ = nullptr;
  std::vector<QWidget*> controls_;
};

std::unique_ptr<PrefRow> MakeRow(const RowEntry& entry, const RowContext& context, QWidget* page,
                                 int y);

// Rows stand 30 pixels apart, the first at 10.
constexpr int RowY(size_t index) { return 10 + 30 * static_cast<int>(index); }

}  // namespace pictorix
