#pragma once
// The host's fonts and look as the module's screens take them: the host font
// record, the system message font, and the toolkit-wide look that follows the
// host configuration.
#include "kestrel/types.h"
#include "ui/graphics.h"

namespace ksc {

struct TFontInfo;

// Style codes of the host font record: 0 regular, 1 italic, 2 bold, 3 bold italic.
ks::ui::Font FontFromHost(const TFontInfo& info);
// The system's message font (the renderer's default face).
ks::ui::Font SystemMessageFont();
// The font screens take: the host font when the host font record's use flag is
// set, otherwise the system message font; the system font without a host.
ks::ui::Font HostFormFont();

enum class TLookKind { Flat = 0, Office2003 = 1, Standard = 2, UltraFlat = 3 };

// The toolkit-wide look the module's screens are drawn with.
struct TToolkitLook {
    TLookKind Kind = TLookKind::Office2003;
    bool NativeStyle = false;
    int Office2003Scheme = 0;
    bool UseColorScheme = false;
    ks::ui::Font HintFont;
    int Redraws = 0;  // how often the look was redrawn after a scheme change
};
TToolkitLook& ToolkitLook();

// Applies the host configuration's look (and the host font to hints); run before
// every change of the editors' button style.
void ApplyHostLook();

}  // namespace ksc

namespace ksc {

// The toolkit application's window data, taken from the host system record at
// start-up: owner window and icon of the module's top-level windows.
struct TToolkitApp {
    ks::KsHandle OwnerHandle = 0;
    ks::KsHandle Icon = 0;
};
TToolkitApp& ToolkitApp();

}  // namespace ksc
