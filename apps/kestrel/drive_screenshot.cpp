/*
 * Holds one process-wide screenshot function, empty until something assigns through the reference.
 */
#include "drive_screenshot.h"

namespace ks::app {

ks::drive::ScreenshotFn& driveScreenshotHook() {
    static ks::drive::ScreenshotFn hook;
    return hook;
}

}  // namespace ks::app
