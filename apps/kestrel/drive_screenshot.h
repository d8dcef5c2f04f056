#pragma once
// How "kestrel drive --screenshots" draws a form: set by the Qt part of the
// program when it is built (gui_drive_screenshot.cpp), empty otherwise.
#include "drive/runner.h"

namespace ks::app {

ks::drive::ScreenshotFn& driveScreenshotHook();

}  // namespace ks::app
