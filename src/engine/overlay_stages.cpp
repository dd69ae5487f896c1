#include "engine/overlay_stages.h"

namespace pictorix {

// Neither overlay is drawn yet: both stages hand the image on untouched whatever the settings.

Bitmap FrameStage(Bitmap image, const Settings&, RunState&, const ConversionContext&, int, int) {
  return image;
}

Bitmap WatermarkStage(Bitmap image, const Settings&, RunState&, const ConversionContext&, int,
                      int) {
  return image;
}

}  // namespace pictorix
