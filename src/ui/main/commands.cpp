#include "ui/main/commands.h"

#include <algorithm>
#include <array>

namespace pictorix {

namespace {

using C = Command;

constexpr std::array kCommands = {
    CommandSpec{C::New, "New", "New", "Ctrl+N"},
    CommandSpec{C::Exit, "Exit", "Exit", "Alt+X"},
    CommandSpec{C::SelectInputFiles, "Select Input Files", "Add", ""},
    CommandSpec{C::SelectOutputFolder, "Select Output Folder", "OutFolder", ""},
    CommandSpec{C::OutputFormatOptions, "Output Format Options", "OutFormat", ""},
    CommandSpec{C::ImportInputFiles, "Import Input Files", "ImportFiles", ""},
    CommandSpec{C::ExportInputFiles, "Export Input Files", "ExportFiles", ""},
    CommandSpec{C::Copy, "Copy", "Copy", "Ctrl+C"},
    CommandSpec{C::Delete, "Delete", "Delete", "Ctrl+Del"},
    CommandSpec{C::SelectAll, "Select All", "SelectAll", "Ctrl+A"},
    CommandSpec{C::Convert, "Convert", "Convert", "F5"},
    CommandSpec{C::CustomConverter, "Custom Converter", "CustomConverter", ""},
    CommandSpec{C::Preferences, "Preferences", "Preferences", ""},
    CommandSpec{C::Manual, "Manual", "Help", "F1"},
    CommandSpec{C::SendFeedback, "Send Feedback", "Email", ""},
    CommandSpec{C::VisitHomepage, "Visit Homepage", "Web", ""},
    CommandSpec{C::CheckForNewVersion, "Check For New Version", "Updates", ""},
    CommandSpec{C::About, "About", "About", ""},
};

constexpr MenuEntry Item(C command) { return {false, command}; }
constexpr MenuEntry kRule{true, C::New};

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
constexpr std::array kConverterMenu = {Item(C::Convert), kRule, Item(C::CustomConverter), kRule,
                                       Item(C::Preferences)};
constexpr std::array kHelpMenu = {Item(C::Manual),
                                  kRule,
                                  Item(C::SendFeedback),
                                  Item(C::VisitHomepage),
                                  Item(C::CheckForNewVersion),
                                  kRule,
                                  Item(C::About)};

constexpr std::array kMenus = {MenuSpec{"File", kFileMenu}, MenuSpec{"Edit", kEditMenu},
                               MenuSpec{"Converter", kConverterMenu}, MenuSpec{"Help", kHelpMenu}};

constexpr std::array kToolbar = {Item(C::New),
                                 Item(C::SelectInputFiles),
                                 Item(C::SelectOutputFolder),
                                 kRule,
                                 Item(C::Preferences),
                                 kRule,
                                 Item(C::Convert),
                                 kRule,
                                 Item(C::Manual),
                                 Item(C::SendFeedback),
                                 Item(C::VisitHomepage),
                                 Item(C::CheckForNewVersion)};

}  // namespace

std::span<const CommandSpec> CommandSpecs() { return kCommands; }

const CommandSpec& SpecOf(Command command) {
  return *std::find_if(kCommands.begin(), kCommands.end(),
                       [command](const CommandSpec& spec) { return spec.command == command; });
}

std::span<const MenuSpec> MainMenus() { return kMenus; }
std::span<const MenuEntry> ListContextMenu() { return kEditMenu; }
std::span<const MenuEntry> MainToolbarEntries() { return kToolbar; }

}  // namespace pictorix
