// Screenshot mode ("-T"): the main window with sample rows, photographed with its frame, as a
// full-size picture and a thumbnail for the maker's web pages.
#pragma once

#include <QSize>
#include <string>

#include "ui/main/window_context.h"

namespace pictorix {

inline constexpr int kThumbnailWidth = 180;

// 180 pixels wide; the height keeps the captured proportions, rounded to the nearest pixel.
QSize ThumbnailSize(QSize captured);

// Opens the window, waits half a second and writes "rastelin1.jpg" and "rastelin1x.jpg" into
// `folder` (an existing folder ending in "/"). Returns whether both were written.
bool TakeScreenshots(WindowContext& context, const std::string& folder);

}  // namespace pictorix
