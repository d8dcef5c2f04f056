/*
 * Turns the host font record and configuration into the toolkit-wide look. Without an attached
 * host, fonts fall back to the default face. ApplyHostLook maps LookStyle to a kind and native
 * flag, and for Office 2003 with a scheme below 5 it copies the scheme, counting a redraw only
 * when it changed.
 */
#include "module/frame/host_look.h"

#include "module/frame/ks_application.h"

namespace ksc {

ks::ui::Font FontFromHost(const TFontInfo& info) {
    ks::ui::Font f;
    f.name = info.FontName;
    f.size = info.Size;
    // Bits are tested separately. Example: StyleCode 3 sets both italic and bold, and 0 sets
    // neither.
    f.italic = (info.StyleCode & 1) != 0;
    f.bold = (info.StyleCode & 2) != 0;
    return f;
}

ks::ui::Font SystemMessageFont() { return ks::ui::Font{}; }

ks::ui::Font HostFormFont() {
    if (!KsAppExists() || !KsApp().HostAttached()) return SystemMessageFont();
    const TFontInfo info = KsApp().GetFontInfo();
    return info.UseHostFont ? FontFromHost(info) : SystemMessageFont();
}

TToolkitLook& ToolkitLook() {
    static TToolkitLook look;
    return look;
}

void ApplyHostLook() {
    TToolkitLook& look = ToolkitLook();
    look.HintFont = HostFormFont();
    // The hint font is updated even without a host. Only the configuration part needs one.
    if (!KsAppExists() || !KsApp().HostAttached()) return;
    const TConfigInfo config = KsApp().GetConfigInfo();
    switch (config.LookStyle) {
        case 0: look.Kind = TLookKind::Flat; look.NativeStyle = false; break;
        case 1: look.Kind = TLookKind::Office2003; look.NativeStyle = false; break;
        case 2: look.Kind = TLookKind::Standard; look.NativeStyle = true; break;
        case 3: look.Kind = TLookKind::UltraFlat; look.NativeStyle = false; break;
        // An unknown LookStyle keeps the kind and native flag already set.
        default: break;
    }
    // The scheme test uses the kind just chosen, or the one kept from before.
    if (look.Kind == TLookKind::Office2003 && config.ColorScheme < 5) {
        const bool changed = look.Office2003Scheme != config.ColorScheme || look.UseColorScheme != config.UseColorScheme;
        look.Office2003Scheme = config.ColorScheme;
        look.UseColorScheme = config.UseColorScheme;
        if (changed) ++look.Redraws;
    }
}

}  // namespace ksc

namespace ksc {

TToolkitApp& ToolkitApp() {
    static TToolkitApp app;
    return app;
}

}  // namespace ksc
