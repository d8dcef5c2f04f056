#pragma once
// On a platform that draws nowhere (offscreen, minimal) Qt's platform plugin
// warns about every window feature it lacks ("This plugin does not support
// raise()", "... propagateSizeHints()"); a program that draws there on purpose
// does not want them on its output.
namespace ks::qtui {

// Installs a Qt message handler that drops those warnings and hands every other
// message to the handler installed before it. Safe to call more than once.
void quietOffscreenWarnings();

// Whether a message is one of those warnings.
bool isMissingPlatformFeatureWarning(const char* message);

}  // namespace ks::qtui
