// The GUI application that Qt's fonts need, started only by the code that draws text.
#pragma once

#include <memory>

namespace pictorix {

// Keeps a QGuiApplication alive for as long as the returned hold (or a copy) exists. When the
// process already has one (the window front end), the hold only refers to it; otherwise one is
// started, on the "offscreen" platform when QT_QPA_PLATFORM does not choose another, and ended
// with the last hold. Null when the process runs a Qt application without a GUI. Main thread only.
using GuiApplicationHold = std::shared_ptr<void>;
GuiApplicationHold HoldGuiApplication();

}  // namespace pictorix
