// The names of every picture the window shows, as themes name them.
#pragma once

#include <array>

namespace pictorix {

// Large pictures of image buttons.
inline constexpr std::array<const char*, 3> kButtonPictureKeys = {"Convert", "InFiles", "InFolder"};

// Menu and toolbar icons share these keys.
inline constexpr std::array<const char*, 23> kIconPictureKeys = {
    "New",       "Add",         "InFiles",     "InFolder", "OutFolder",   "OutFormat",
    "FavFolder", "ImportFiles", "ExportFiles", "Exit",     "Copy",        "Delete",
    "SelectAll", "Convert",     "Preview",     "Error",    "Preferences", "CustomConverter",
    "Help",      "Email",       "Web",         "Updates",  "About"};

// The toolbar icon sizes a theme may offer, by "UI Size" 0 to 4.
inline constexpr std::array<int, 5> kIconPixelSizes = {16, 24, 32, 48, 64};

// Pixel size of a toolbar icon for a "UI Size" value; 16 for anything unknown.
constexpr int IconPixels(int uiSize) {
  return uiSize >= 0 && uiSize < static_cast<int>(kIconPixelSizes.size()) ? kIconPixelSizes[uiSize]
                                                                          : 16;
}

// Menu icons and the small buttons beside the drop-downs are always this size.
inline constexpr int kMenuIconPixels = 16;

}  // namespace pictorix
