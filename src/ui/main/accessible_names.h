// What the window tells screen readers and other assistive tools about its controls.
#pragma once

namespace pictorix {

// Names every drop-down by its accessible name (else by the label whose buddy it is), with its
// entry as the value. Qt names a drop-down by its current entry on Linux and leaves its caption
// to a relation, so a tool that finds controls by name would look for "JPG (JPEG File Format)"
// where the window says "Output Format:". Installed once; later calls do nothing.
void InstallAccessibleDropDowns();

}  // namespace pictorix
