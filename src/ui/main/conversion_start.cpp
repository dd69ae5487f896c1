// The Convert command: the checks before a run, then the progress window.
#include <sys/stat.h>

#include <QComboBox>
#include <optional>

#include "engine/encode/output_format.h"
#include "i18n/text_format.h"
#include "platform/draw_font.h"
#include "settings/format_catalogue.h"
#include "settings/path_text.h"
#include "ui/main/conversion_window.h"
#include "ui/main/main_window.h"
#include "ui/main/message_boxes.h"
#include "ui/main/ui_text.h"
#include "ui/main/window_commands.h"

namespace pictorix {

namespace {

// stat follows symbolic links, so a link that points to a folder also passes.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Passes only for a regular file of at least one byte; a missing path, an empty file or a folder
// fails.
bool IsNonEmptyFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace

void ShowWarning(MainWindow& window, const QString& text) {
  ShowBox(&window, BoxKind::Warning, UiText(window.Context().language, "Msg", "Warning"), text);
}

void ShowError(MainWindow& window, const QString& text) {
  ShowBox(&window, BoxKind::Error, UiText(window.Context().language, "Msg", "Error"), text);
}

// The checks run in a fixed order and the first failure ends the command; only when all of them
// pass are settings touched and the progress window opened.
void StartConversion(MainWindow& window) {
  WindowContext& context = window.Context();
  const LanguageTable& language = context.language;
  Settings& settings = context.settings;
  RunState& state = context.state;

  // The output folder and extension go into the run state before any check, so they are stored
  // even when the run is refused.
  std::string folder = window.ChosenOutputFolder();
  state.outputFolder = folder;
  const std::string extension = window.ChosenOutputExtension();
  state.outputExtension = extension;

  window.SetStatusText(UiText(language, "General", "Preparing"));
  // refuse puts "Conversion is not complete" in the status bar, then shows the warning.
  auto refuse = [&](const QString& text) {
    window.SetStatusText(UiText(language, "Msg", "Conversion is not complete"));
    ShowWarning(window, text);
  };
  // Looks up key in group "Msg" and fills s1 into the text when one is given.
  auto message = [&](const char* key, const std::string& s1 = {}) {
    return QString::fromStdString(FormatText(language.LookupText("Msg", key), s1));
  };

  if (context.inputs.Empty()) return refuse(message("Empty input files"));
  if (folder.empty()) return refuse(message("Empty output folder"));
  // The trailing slash is added before the folder test, and the state is updated again, so later
  // steps see the slashed form.
  folder = WithTrailingSlash(folder);
  state.outputFolder = folder;
  if (!IsFolder(folder)) return refuse(message("Invalid output folder", folder));
  // A width or height of zero is refused only while resizing is switched on.
  if (settings.doImageResize && settings.imageWidth == 0) return refuse(message("Invalid width"));
  if (settings.doImageResize && settings.imageHeight == 0) {
    return refuse(message("Invalid height"));
  }
  // The watermark checks leave "Preparing..." in the status bar.
  std::optional<DrawingResources> drawing = MakeDrawingResources(settings);
  // A font that cannot be set up is reported by the font setting's own text.
  if (!drawing) return ShowWarning(window, message("Invalid watermark font", settings.font));
  // A watermark image file is required only when doWatermark equals 2, and it must then be a
  // non-empty regular file.
  if (settings.doWatermark == 2) {
    if (settings.image.empty()) return ShowWarning(window, message("Empty watermark image"));
    if (!IsNonEmptyFile(settings.image)) {
      return ShowWarning(window, message("Invalid watermark image", settings.image));
    }
  }

  // These steps run only after every check has passed: the format is prepared, the folder is
  // pushed to the recent list, and the folder box is refilled.
  PrepareOutputFormat(settings, state, extension);
  PushRecentOutputFolder(settings, folder);
  FillOutputFolderBox(settings, state, &window);
  window.SetStatusText(UiText(language, "General", "Converting"));

  // The window is shown before Start, so it is already on screen when the worker begins.
  auto* progress = new ConversionWindow(window);
  window.ShowWorkWindow(progress);
  progress->Start();
}

}  // namespace pictorix
