#pragma once
// The shared look of the module's screens that the core data module carries:
// named styles and the two grid style sheets, the editor and hint styles, and the
// look-and-feel. Model data only; a renderer reads it.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "module/frame/host_look.h"
#include "ui/graphics.h"

namespace ksc {

// A named style: background and text colour (color::Default where the style
// leaves it alone).
struct TStyle {
    std::string Name;
    ks::ui::Color Color = ks::ui::color::Default;
    ks::ui::Color TextColor = ks::ui::color::Default;
};

// 0xBBGGRR, as the style values are written, to the toolkit's 0xRRGGBB.
constexpr ks::ui::Color FromBgr(unsigned bgr) {
    return ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

class TStyleRepository {
public:
    TStyleRepository();
    // Throws ks::Error naming the style when there is none of that name.
    TStyle& Style(std::string_view name);
    const TStyle& Style(std::string_view name) const;
    const std::vector<TStyle>& Styles() const { return styles_; }

private:
    std::vector<TStyle> styles_;
};

// Which style each part of a grid view takes ("Content" -> "S_Content" ...).
struct TStyleSheet {
    std::string Name;
    std::map<std::string, std::string> Parts;
};

enum class TEditButtonStyle { Flat, Office2003, Default, UltraFlat };

struct TEditStyle {
    ks::ui::Font Font;
    ks::ui::Color BorderColor = ks::ui::color::Default;
    bool ThickBorder = false;
};

// Editors in their four states; the focused one has a teal, thick border.
struct TEditorStyles {
    TEditStyle Normal, Disabled, Focused, Hot;
    TEditButtonStyle ButtonStyle = TEditButtonStyle::Default;
};

// Call-out hints: rounded, information icon, caption and text in Tahoma.
struct THintStyle {
    bool Rounded = true;
    bool CallOut = true;
    std::string Icon = "information";
    ks::ui::Font CaptionFont{"Tahoma", 8, true};
    ks::ui::Font TextFont{"Tahoma", 8};
};

class TCoreStyles {
public:
    TCoreStyles();

    TStyleRepository Repository;
    TStyleSheet GridTableVS;
    TStyleSheet GridBandedTableVS;
    TEditorStyles Editors;
    THintStyle Hint;
    TLookKind Look = TLookKind::Office2003;

    // The look-and-feel changed: its group colours go into S_Group.
    void LookChanged(TLookKind kind);
    // Button style of the focused editors by look style: 0 flat, 1 Office 2003,
    // 2 default, 3 ultra-flat; other values change nothing.
    void SetButtonStyle(int lookStyle);
    // The four editor states take the host font when useHostFont, else the system
    // font; the hint text copies the normal editor font and the hint caption too,
    // bold and at most 16 points.
    void ApplyEditorFont(bool useHostFont, const ks::ui::Font& hostFont, const ks::ui::Font& systemFont);
};

}  // namespace ksc
