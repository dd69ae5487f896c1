/*
 * Swaps Qt's accessible interface for QComboBox for one that is named by its caption, carries its
 * entry as the value, and opens or closes its popup on request. InstallAccessibleDropDowns
 * registers DropDownFactory once, and Qt then consults it whenever it builds an interface. The
 * factory answers only for the "QComboBox" class name. The interface reports the popup view as its
 * child, adds the line edit for editable boxes, and takes its expanded state from whether the view
 * is visible.
 */
#include "ui/main/accessible_names.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace pictorix {

namespace {

// The drop-down as Qt's own interface presents it (the list of entries as its child, "show
// menu" and "press" to open and close it), named by its caption.
class AccessibleDropDown : public QAccessibleWidget {
 public:
  explicit AccessibleDropDown(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: {
        // QAccessibleWidget gives the accessible name, else the buddy label's text.
        const QString name = QAccessibleWidget::text(t);
        // When the box has neither an accessible name nor a buddy label, its entry serves as the
        // name, so the name is never empty while an entry is shown.
        return name.isEmpty() ? Value() : name;
      }
      case QAccessible::Value:
        return Value();
      default:
        return QAccessibleWidget::text(t);
    }
  }

  // This count must match child(): index 0 is the popup view, and index 1 exists only while the
  // box is editable.
  int childCount() const override { return Box()->isEditable() ? 2 : 1; }

  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->isEditable()) {
      return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    }
    return nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    if (child->object() == Box()->view()) return 0;
    if (Box()->isEditable() && child->object() == Box()->lineEdit()) return 1;
    return -1;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // The expanded state is read live from the popup view's visibility each time it is queried.
    s.expanded = Box()->view()->isVisible();
    s.editable = Box()->isEditable();
    return s;
  }

  QStringList actionNames() const override {
    return {QAccessibleActionInterface::showMenuAction(),
            QAccessibleActionInterface::pressAction()};
  }

  // Both action names toggle the popup, so a second "press" closes a popup the first one opened.
  void doAction(const QString& action) override {
    if (action != QAccessibleActionInterface::showMenuAction() &&
        action != QAccessibleActionInterface::pressAction()) {
      return;
    }
    if (Box()->view()->isVisible()) {
      Box()->hidePopup();
    } else {
      Box()->showPopup();
    }
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
  QString Value() const {
    return Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
  }
};

QAccessibleInterface* DropDownFactory(const QString& className, QObject* object) {
  // For any other class the factory returns null, so Qt falls back to its own interfaces.
  if (className != QLatin1String("QComboBox")) return nullptr;
  auto* box = qobject_cast<QComboBox*>(object);
  return box != nullptr ? new AccessibleDropDown(box) : nullptr;
}

}  // namespace

void InstallAccessibleDropDowns() {
  // The function-local static is initialised only once, so repeated calls never register the
  // factory a second time.
  static const bool installed = [] {
    QAccessible::installFactory(DropDownFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace pictorix
