// Menus, the list's context menu, the main toolbar and the two small panel buttons. They are
// rebuilt from scratch after a theme or icon-size change, so each build replaces the old one.
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "ui/main/icon_keys.h"
#include "ui/main/main_window.h"
#include "ui/main/ui_text.h"

namespace pictorix {

namespace {

// The caption with an Alt+letter mnemonic on the first letter or digit that no earlier entry of
// the same menu (or menu bar) took; the caption still reads as it is, the letter is underlined.
// A "&" of the caption itself stays a "&".
QString WithMnemonic(const QString& caption, QString& taken) {
  QString text = caption;
  text.replace('&', QStringLiteral("&&"));
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      ++i;  // the escaped pair
      continue;
    }
    const QChar key = text[i].toLower();
    if (!key.isLetterOrNumber() || taken.contains(key)) continue;
    taken += key;
    text.insert(i, '&');
    break;
  }
  return text;
}

void AddEntries(QMenu* menu, std::span<const MenuEntry> entries, const IconSets& icons,
                const std::function<QString(const CommandInfo&)>& caption,
                const std::function<void(Command)>& run) {
  QString taken;
  for (const MenuEntry& entry : entries) {
    if (entry.rule) {
      menu->addSeparator();
      continue;
    }
    const CommandInfo& info = InfoOf(entry.command);
    QString text = WithMnemonic(caption(info), taken);
    // The shortcut is shown after a tab; the keys themselves are bound on the window.
    if (*info.shortcut != '\0') text += '\t' + QString::fromLatin1(info.shortcut);
    QAction* action = menu->addAction(IconSets::Icon(icons.menu, info.iconKey), text);
    action->setData(static_cast<int>(entry.command));
    const Command command = entry.command;
    QObject::connect(action, &QAction::triggered, menu, [run, command] { run(command); });
  }
}

}  // namespace

QString MainWindow::Caption(const CommandInfo& info) const {
  return UiText(context_.language, "Menu", info.textKey);
}

void MainWindow::BuildMenus() {
  auto caption = [this](const CommandInfo& info) { return Caption(info); };
  auto run = [this](Command command) { RunCommand(command); };

  // QMainWindow deletes the menu bar it had.
  auto* bar = new QMenuBar(this);
  QString taken;
  for (const MenuInfo& layout : MainMenus()) {
    QMenu* menu =
        bar->addMenu(WithMnemonic(UiText(context_.language, "Menu", layout.titleKey), taken));
    AddEntries(menu, layout.entries, context_.icons, caption, run);
  }
  setMenuBar(bar);
  menuHeight_ = bar->sizeHint().height();

  delete contextMenu_;
  contextMenu_ = new QMenu(this);
  AddEntries(contextMenu_, ListContextMenu(), context_.icons, caption, run);
}

void MainWindow::BuildMainToolbar() {
  if (mainToolbar_ != nullptr) {
    removeToolBar(mainToolbar_);
    mainToolbar_->deleteLater();
  }
  mainToolbar_ = new QToolBar(this);
  mainToolbar_->setObjectName(QStringLiteral("MainToolbar"));
  mainToolbar_->setMovable(false);
  mainToolbar_->setFloatable(false);
  mainToolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  const int pixels = IconPixels(context_.settings.uiSize);
  mainToolbar_->setIconSize(QSize(pixels, pixels));
  for (const MenuEntry& entry : MainToolbarEntries()) {
    if (entry.rule) {
      mainToolbar_->addSeparator();
      continue;
    }
    const CommandInfo& info = InfoOf(entry.command);
    QAction* action =
        mainToolbar_->addAction(IconSets::Icon(context_.icons.toolbar, info.iconKey), QString());
    action->setToolTip(Caption(info));
    action->setData(static_cast<int>(entry.command));
    const Command command = entry.command;
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    if (QWidget* button = mainToolbar_->widgetForAction(action)) {
      button->setAccessibleName(Caption(info));
    }
  }
  addToolBar(Qt::TopToolBarArea, mainToolbar_);
  toolbarHeight_ = mainToolbar_->sizeHint().height();
}

QToolButton* MainWindow::MakePanelButton(Command command) {
  const CommandInfo& info = InfoOf(command);
  auto* button = new QToolButton(contentPanel_);
  button->setAutoRaise(true);
  button->setIconSize(QSize(kMenuIconPixels, kMenuIconPixels));
  button->setIcon(IconSets::Icon(context_.icons.menu, info.iconKey));
  button->setToolTip(Caption(info));
  button->setAccessibleName(Caption(info));
  connect(button, &QToolButton::clicked, this, [this, command] { RunCommand(command); });
  button->show();
  return button;
}

void MainWindow::BuildPanelButtons() {
  const QRect folderPlace =
      outputFolderButton_ ? outputFolderButton_->geometry() : QRect(396, 129, 24, 24);
  const QRect formatPlace =
      formatOptionsButton_ ? formatOptionsButton_->geometry() : QRect(396, 169, 24, 24);
  delete outputFolderButton_;
  delete formatOptionsButton_;
  outputFolderButton_ = MakePanelButton(Command::SelectOutputFolder);
  outputFolderButton_->setGeometry(folderPlace);
  formatOptionsButton_ = MakePanelButton(Command::OutputFormatOptions);
  formatOptionsButton_->setGeometry(formatPlace);
}

}  // namespace pictorix
