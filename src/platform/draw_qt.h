// The drawing facility over QtGui: canvases are QImage ARGB32 pictures painted with QPainter,
// fonts are QFonts. This header stays free of Qt so that front ends can hand the facility to the
// engine without seeing the toolkit.
#pragma once

#include "engine/drawing.h"

namespace pictorix {

// The one facility of the process. Shapes, canvases and pictures work without a GUI
// application; text needs a font from CreateDrawFont, which sees to one.
const DrawingFacility& QtDrawingFacility();

}  // namespace pictorix
