// Every user command of the main window has a number; menus, the context menu, the toolbar,
// the panel buttons and the shortcuts all raise these, and one dispatch function runs them.
#pragma once

#include <span>

namespace pictorix {

enum class Command : int {
  New = 0,
  Exit = 3,
  SelectInputFiles = 4,
  SelectOutputFolder = 7,
  OutputFormatOptions = 8,
  ImportInputFiles = 9,
  ExportInputFiles = 10,
  Copy = 11,
  Delete = 12,
  SelectAll = 13,
  Convert = 14,
  Preview = 15,
  CustomConverter = 16,
  Preferences = 17,
  Manual = 18,
  SendFeedback = 21,
  VisitHomepage = 22,
  CheckForNewVersion = 23,
  About = 24,
};

struct CommandInfo {
  Command command;
  const char* textKey;   // key of group "Menu"
  const char* iconKey;   // picture key in the menu and toolbar sets
  const char* shortcut;  // shown after a tab in menus; empty for none
};

// Every command, in number order.
std::span<const CommandInfo> CommandInfos();
const CommandInfo& InfoOf(Command command);

// Entries of a menu or toolbar: a command, or a rule (separator).
struct MenuEntry {
  bool rule = false;
  Command command = Command::New;
};

struct MenuInfo {
  const char* titleKey;  // key of group "Menu"
  std::span<const MenuEntry> entries;
};

std::span<const MenuInfo> MainMenus();
std::span<const MenuEntry> ListContextMenu();
std::span<const MenuEntry> MainToolbarEntries();

}  // namespace pictorix
