/*
 * Builds the shared style data the screens read: a repository of thirteen named colour styles, two
 * grid style sheets that map view parts to those names, and the editor and hint styles. Style
 * looks a name up and throws when it is absent. LookChanged rewrites the colours of S_Group in
 * place, and SetButtonStyle and ApplyEditorFont adjust the editor and hint styles.
 */
#include "module/data/core_styles.h"

#include <algorithm>

#include "base/error.h"

namespace ksc {

namespace {

using ks::ui::Color;
namespace color = ks::ui::color;

constexpr Color kMoneyGreen = FromBgr(0xC0DCC0);

// Group colours of each look (background, text).
struct LookColours {
    Color group, groupText;
};
// Only Office2003 has its own pair. The other three kinds, and any value outside the enum, fall
// through to the pair after the switch. These values are used as written, without FromBgr.
LookColours lookColours(TLookKind kind) {
    switch (kind) {
        case TLookKind::Office2003: return {0xC3DAF9, 0x000080};
        case TLookKind::Flat:
        case TLookKind::Standard:
        case TLookKind::UltraFlat: break;
    }
    return {0xF0F0F0, color::Black};
}

// Both grid sheets get the same eleven part-to-style pairs and differ only by Name. Every style
// named here exists in the repository, so looking them up does not throw.
TStyleSheet sheet(std::string name) {
    TStyleSheet s;
    s.Name = std::move(name);
    s.Parts = {{"Content", "S_Content"},     {"ContentEven", "S_ContentEven"}, {"ContentOdd", "S_ContentOdd"},
               {"Inactive", "S_Inactive"},   {"Selection", "S_Selection"},     {"Footer", "S_Footer"},
               {"Group", "S_Group"},         {"GroupByBox", "S_GroupByBox"},   {"Header", "S_Header"},
               {"Indicator", "S_Indicator"}, {"Preview", "S_Preview"}};
    return s;
}

}  // namespace

// Numbers written in BBGGRR order go through FromBgr; for example, FromBgr(0x112233) gives
// 0x332211. S_MustInput keeps the default background and S_MoneyBackground keeps the default text
// colour.
TStyleRepository::TStyleRepository()
    : styles_{
          {"S_Content", color::White, color::Black},
          {"S_ContentEven", FromBgr(16775416), color::Black},
          {"S_ContentOdd", FromBgr(15458771), color::Black},
          {"S_Footer", FromBgr(7301888), color::Black},
          {"S_Group", FromBgr(14599344), color::Black},
          {"S_GroupByBox", FromBgr(9134085), FromBgr(14481663)},
          {"S_Header", FromBgr(13749760), color::Black},
          {"S_Indicator", FromBgr(13749760), color::Black},
          {"S_Inactive", color::Navy, color::White},
          {"S_Preview", color::White, color::Blue},
          {"S_Selection", color::Navy, color::White},
          {"S_MustInput", color::Default, color::Red},
          {"S_MoneyBackground", kMoneyGreen, color::Default},
      } {}

// This is a linear search that returns the first match. styles_ is filled only by the constructor
// and never resized, so the returned reference stays valid as long as the repository lives.
TStyle& TStyleRepository::Style(std::string_view name) {
    auto it = std::find_if(styles_.begin(), styles_.end(), [&](const TStyle& s) { return s.Name == name; });
    if (it == styles_.end()) throw ks::Error("样式 " + std::string(name) + " 不存在.");
    return *it;
}

const TStyle& TStyleRepository::Style(std::string_view name) const {
    // The const overload reuses the same search through const_cast. It hands the result back as
    // const, so nothing is modified.
    return const_cast<TStyleRepository*>(this)->Style(name);
}

TCoreStyles::TCoreStyles() : GridTableVS(sheet("GridTableVS")), GridBandedTableVS(sheet("GridBandedTableVS")) {
    Editors.Focused.BorderColor = color::Teal;
    Editors.Focused.ThickBorder = true;
}

// Look is stored first. S_Group always exists, so the lookup cannot throw here.
void TCoreStyles::LookChanged(TLookKind kind) {
    Look = kind;
    LookColours c = lookColours(kind);
    TStyle& group = Repository.Style("S_Group");
    group.Color = c.group;
    group.TextColor = c.groupText;
}

void TCoreStyles::SetButtonStyle(int lookStyle) {
    switch (lookStyle) {
        case 0: Editors.ButtonStyle = TEditButtonStyle::Flat; break;
        case 1: Editors.ButtonStyle = TEditButtonStyle::Office2003; break;
        case 2: Editors.ButtonStyle = TEditButtonStyle::Default; break;
        case 3: Editors.ButtonStyle = TEditButtonStyle::UltraFlat; break;
        default: break;
    }
}

void TCoreStyles::ApplyEditorFont(bool useHostFont, const ks::ui::Font& hostFont, const ks::ui::Font& systemFont) {
    const ks::ui::Font& f = useHostFont ? hostFont : systemFont;
    for (TEditStyle* s : {&Editors.Normal, &Editors.Disabled, &Editors.Focused, &Editors.Hot}) s->Font = f;
    // The hint fonts copy Normal after the loop, so they receive the chosen font. For a 20-point
    // font the caption becomes bold at 16 points, while the text stays at 20.
    Hint.TextFont = Editors.Normal.Font;
    Hint.CaptionFont = Editors.Normal.Font;
    Hint.CaptionFont.bold = true;
    Hint.CaptionFont.size = std::min(Hint.CaptionFont.size, 16);
}

}  // namespace ksc
