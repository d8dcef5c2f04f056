#pragma once
// What the package asks of the core data module (connection set-up, fonts, editor
// button style, reconnect). The core data module implements it and announces
// itself with SetCoreDataPort when it is created; without one the package skips
// these steps.
#include <string>

#include "kestrel/types.h"
#include "ui/graphics.h"

namespace ksc {

class TCoreDataPort {
public:
    virtual ~TCoreDataPort() = default;
    // Shares the host's connection object (its log handlers removed first).
    virtual void UseHostConnection(ks::KsHandle connection) = 0;
    // Runs the module's own connection on this connection string; the command
    // timeout (seconds) applies to the connection and its query objects.
    virtual void UseConnectionString(const std::string& connectionString, int commandTimeout) = 0;
    // The editors' display formats follow the process formats.
    virtual void ApplyDisplayFormats() = 0;
    // The editors' font: the host font when useHostFont, else the system font.
    virtual void ApplyEditorFont(bool useHostFont, const ks::ui::Font& hostFont, const ks::ui::Font& systemFont) = 0;
    // The editors' button look (0 flat, 1 Office 2003, 2 default, 3 ultra-flat).
    virtual void SetButtonStyle(int lookStyle) = 0;
    // Closes the connection and opens it again (a failure to reopen may raise).
    virtual void Reconnect() = 0;
    // Lets go of the connection object at shutdown.
    virtual void DetachConnection() = 0;
};

TCoreDataPort* CoreDataPort();
void SetCoreDataPort(TCoreDataPort* port);

}  // namespace ksc
