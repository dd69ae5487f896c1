// What the stages need beyond the settings and the run state. It is built once per run by the
// front end and handed to ConvertFile unchanged for every file.
#pragma once

namespace pictorix {

struct ConversionContext {
  // The frame and watermark stages will find their drawing facility and the run's watermark
  // font here; until they draw, there is nothing to carry.
};

}  // namespace pictorix
