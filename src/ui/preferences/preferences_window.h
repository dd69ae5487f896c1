// The preferences window: a page list on the left, a header with the page's name, and nine
// pages of rows bound to the settings record. Nothing reaches the record before OK or a
// confirmed Defaults, except the fonts and colours the choosers add to their lists.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/preferences/row_shapes.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace pictorix {

class MainWindow;
struct WindowContext;

class PreferencesWindow : public QDialog {
  Q_OBJECT

 public:
  explicit PreferencesWindow(MainWindow& window);
  ~PreferencesWindow() override;

  // Shows page 0 to 8 under its name.
  void ShowPreferencesPage(int page);
  // Fills every control from the settings record, applies the dependent states and opens on
  // the main window's start page, which then goes back to the first one.
  void LoadPreferenceControls();

  // The three endings: OK, Defaults and Cancel (also Escape and the close box).
  void ApplyPreferences();
  void ResetPreferences();
  void ClosePreferences(int result = QDialog::Rejected);

  // Dependent states: which rows are enabled and which sub-pages are shown.
  void UpdateRotationRows();
  void UpdateResizeRows();
  void UpdateThresholdRows();
  void UpdateDitherRows();
  void UpdateRawRows();
  void ShowInputSubPage();
  void ShowOutputSubPage();
  void UpdateFrameSubPage();
  void UpdateWatermarkSubPages();
  void UpdateTimestampRow();
  void UpdateScaleRows();

  // The row editing a setting, by the setting's group and key; null when none does.
  PrefRow* Row(std::string_view group, std::string_view key) const;
  PrefRow* RowFor(const SettingDef& def) const;
  const std::vector<std::unique_ptr<PrefRow>>& Rows() const { return rows_; }
  QWidget* SubPage(std::string_view name) const;
  QWidget* Page(int page) const { return pages_.at(static_cast<size_t>(page)); }
  int CurrentPage() const { return currentPage_; }
  QTreeWidget* PageList() const { return pageList_; }
  QLabel* PageTitle() const { return pageTitle_; }
  QPushButton* DefaultsButton() const { return defaultsButton_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 protected:
  void reject() override;

 private:
  // A plain page or a scroll area; gives what is shown and hidden, and where rows go.
  std::pair<QWidget*, QWidget*> BuildArea(QWidget* parent, QRect place, QSize inner);
  void BuildRows(QWidget* parent, const std::vector<RowEntry>& entries);
  void ConnectRules();
  void ApplyDependentStates();
  void ShowSubPageOf(const PrefRow* formatRow, const std::vector<std::string>& offered,
                     const std::vector<std::string_view>& names);
  void RebuildMain();
  bool Checked(std::string_view group, std::string_view key) const;
  int Chosen(std::string_view group, std::string_view key) const;

  MainWindow& window_;
  WindowContext& context_;
  RowContext rowContext_;
  QTreeWidget* pageList_ = nullptr;
  QLabel* pageTitle_ = nullptr;
  QPushButton* defaultsButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  std::vector<QWidget*> pages_;
  std::map<std::string, QWidget*, std::less<>> subPages_;
  std::vector<std::string_view> inputSubPages_;
  std::vector<std::string_view> outputSubPages_;
  std::vector<std::unique_ptr<PrefRow>> rows_;
  int currentPage_ = 0;
};

// Asks "Reset to Defaults"; `answered(true)` for Yes, once the box has closed.
void ConfirmResetToDefaults(QWidget* parent, const LanguageTable& language,
                            std::function<void(bool yes)> answered);

}  // namespace pictorix
