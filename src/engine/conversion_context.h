// What the stages need beyond the settings and the run state. It is built once per run by the
// front end (or by each process that converts) and handed to ConvertFile unchanged for every file.
#pragma once

#include "engine/drawing.h"

namespace pictorix {

struct ConversionContext {
  // What the frame and the watermarks are painted with. Without it they are not drawn: the
  // image only gets the 24-bit conversion those stages imply.
  const DrawingFacility* drawing = nullptr;
  // The run's watermark font, created before the run and released after it; null when no text
  // watermark is wanted or the font could not be created.
  const DrawFont* watermarkFont = nullptr;
};

}  // namespace pictorix
