/*
 * Holds the main window's command table and the layouts of its menus, list context menu and
 * toolbar as constexpr arrays, handed out as spans over static storage. Each CommandInfo pairs a
 * command with its "Menu" text key, icon key and shortcut text. A layout is a sequence of
 * MenuEntry items, in which a rule stands for a separator. InfoOf finds a command's row by linear
 * search.
 */
#include "ui/main/commands.h"

#include <algorithm>
#include <array>

namespace pictorix {

namespace {

using C = Command;

// Rows follow enum number order, but the numbers have gaps (0, 3, 4, 7, …), so a row's index is
// not its command number; look rows up through InfoOf. Each of the 19 enumerators has exactly one
// row.
constexpr std::array kCommands = {
    CommandInfo{C::New, "New", "New", "Ctrl+N"},
    CommandInfo{C::Exit, "Exit", "Exit", "Alt+X"},
    CommandInfo{C::SelectInputFiles, "Select Input Files", "Add", ""},
    CommandInfo{C::SelectOutputFolder, "Select Output Folder", "OutFolder", ""},
    CommandInfo{C::OutputFormatOptions, "Output Format Options", "OutFormat", ""},
    CommandInfo{C::ImportInputFiles, "Import Input Files", "ImportFiles", ""},
    CommandInfo{C::ExportInputFiles, "Export Input Files", "ExportFiles", ""},
    CommandInfo{C::Copy, "Copy", "Copy", "Ctrl+C"},
    CommandInfo{C::Delete, "Delete", "Delete", "Ctrl+Del"},
    CommandInfo{C::SelectAll, "Select All", "SelectAll", "Ctrl+A"},
    CommandInfo{C::Convert, "Convert", "Convert", "F5"},
    CommandInfo{C::Preview, "Preview", "Preview", "F6"},
    CommandInfo{C::CustomConverter, "Custom Converter", "CustomConverter", ""},
    CommandInfo{C::Preferences, "Preferences", "Preferences", ""},
    CommandInfo{C::Manual, "Manual", "Help", "F1"},
    CommandInfo{C::SendFeedback, "Send Feedback", "Email", ""},
    CommandInfo{C::VisitHomepage, "Visit Homepage", "Web", ""},
    CommandInfo{C::CheckForNewVersion, "Check For New Version", "Updates", ""},
    CommandInfo{C::About, "About", "About", ""},
};

// Item makes an ordinary entry, one with no rule.
constexpr MenuEntry Item(C command) { return {false, command}; }
// A rule's command field holds New only because the field needs some value; readers must test rule
// before reading command.
constexpr MenuEntry kRule{true, C::New};

// File menu: nine entries, grouped by three rules.
constexpr std::array kFileMenu = {Item(C::New),
                                  kRule,
                                  Item(C::SelectInputFiles),
                                  Item(C::SelectOutputFolder),
                                  kRule,
                                  Item(C::ImportInputFiles),
                                  Item(C::ExportInputFiles),
                                  kRule,
                                  Item(C::Exit)};
constexpr std::array kEditMenu = {Item(C::Copy), Item(C::Delete), kRule, Item(C::SelectAll)};
// The context menu also offers Copy, Delete and Select All, which RunCommand carries out only
// while the file list has the focus.
constexpr std::array kContextMenu = {Item(C::Preview), kRule, Item(C::Copy),
                                     Item(C::Delete),  kRule, Item(C::SelectAll)};
constexpr std::array kConverterMenu = {
    Item(C::Convert),    Item(C::Preview), kRule, Item(C::CustomConverter), kRule,
    Item(C::Preferences)};
constexpr std::array kHelpMenu = {Item(C::Manual),
                                  kRule,
                                  Item(C::SendFeedback),
                                  Item(C::VisitHomepage),
                                  Item(C::CheckForNewVersion),
                                  kRule,
                                  Item(C::About)};

// The menu bar takes its order from this array: File, Edit, Converter, Help. Each title is a key
// in group "Menu".
constexpr std::array kMenus = {MenuInfo{"File", kFileMenu}, MenuInfo{"Edit", kEditMenu},
                               MenuInfo{"Converter", kConverterMenu}, MenuInfo{"Help", kHelpMenu}};

// The toolbar carries only some of the commands: no Exit, editing or About entries.
constexpr std::array kToolbar = {Item(C::New),
                                 Item(C::SelectInputFiles),
                                 Item(C::SelectOutputFolder),
                                 kRule,
                                 Item(C::Preferences),
                                 kRule,
                                 Item(C::Convert),
                                 Item(C::Preview),
                                 kRule,
                                 Item(C::Manual),
                                 Item(C::SendFeedback),
                                 Item(C::VisitHomepage),
                                 Item(C::CheckForNewVersion)};

}  // namespace

// These spans point at static constexpr arrays, so they stay valid for the whole life of the
// program.
std::span<const CommandInfo> CommandInfos() { return kCommands; }

const CommandInfo& InfoOf(Command command) {
  // The search dereferences its result directly, so the argument must be one of the named
  // enumerators; each of them has a row.
  return *std::find_if(kCommands.begin(), kCommands.end(),
                       [command](const CommandInfo& info) { return info.command == command; });
}

std::span<const MenuInfo> MainMenus() { return kMenus; }
std::span<const MenuEntry> ListContextMenu() { return kContextMenu; }
std::span<const MenuEntry> MainToolbarEntries() { return kToolbar; }

}  // namespace pictorix
