/*
 * Filters Qt's log output. quietOffscreenWarnings installs filter as the process-wide handler, and
 * filter drops warnings that start with the plugin's "does not support" prefix and passes every
 * other message to the handler it replaced.
 */
#include "qtui/offscreen_messages.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstring>

namespace ks::qtui {

namespace {

QtMessageHandler previous = nullptr;
std::atomic<bool> installed{false};

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && isMissingPlatformFeatureWarning(message.toUtf8().constData())) return;
    // Qt answers its default handler as the previous one when none was set.
    if (previous) previous(type, context, message);
}

}  // namespace

bool isMissingPlatformFeatureWarning(const char* message) {
    static constexpr const char kPrefix[] = "This plugin does not support ";
    // The size minus one leaves out the terminating null, so only the prefix is compared; a null
    // message never matches.
    return message && std::strncmp(message, kPrefix, sizeof kPrefix - 1) == 0;
}

void quietOffscreenWarnings() {
    // Only the first call installs the handler. A second install would make previous point at
    // filter itself, so messages would loop through it without end.
    if (installed.exchange(true)) return;
    previous = qInstallMessageHandler(filter);
}

}  // namespace ks::qtui
