// Entry points of the commands whose windows live in their own files. Each takes the main
// window it serves.
#pragma once

#include <chrono>

#include "net/update_check.h"

class QString;

namespace pictorix {

class MainWindow;
class PreferencesWindow;

// Each opens its window or dialog and returns at once; what follows an answer runs once the
// window has closed. None waits inside an event loop of its own.
void OpenInputChooser(MainWindow& window);               // command 4, double click on the list
void SelectInputFiles(MainWindow& window);               // the chooser's files button
void SelectInputFolder(MainWindow& window);              // the chooser's folder button
void SelectOutputFolderCommand(MainWindow& window);      // command 7
PreferencesWindow* OpenPreferences(MainWindow& window);  // commands 8 and 17
void ImportListFileCommand(MainWindow& window);          // command 9
void ExportListCommand(MainWindow& window);              // command 10
void StartConversion(MainWindow& window);                // command 14, the Convert button
void OpenPreview(MainWindow& window);                    // command 15
void OpenConverterSearch(MainWindow& window);            // command 16
void OpenAboutWindow(MainWindow& window);                // command 24

// Command 23. `waitLimit` covers the whole fetch; tests shorten or lengthen it.
void CheckForUpdatesCommand(MainWindow& window,
                            std::chrono::milliseconds waitLimit = kFetchWaitLimit);

// The window's message boxes, titled "Warning" and "Error".
void ShowWarning(MainWindow& window, const QString& text);
void ShowError(MainWindow& window, const QString& text);

// Once the window has started: asks about an update check when the interval has passed.
void ScheduledUpdateCheck(MainWindow& window);

// The shell commands: the user manual, a feedback mail and the home page, each opened with the
// desktop's handler. Failures are silent.
void OpenUserManual(const MainWindow& window);  // command 18
void SendFeedback();                            // command 21
void VisitHomepage();                           // command 22

}  // namespace pictorix
