#pragma once
// Presentation values the model carries for a renderer: colours, fonts, alignment.
// Nothing here paints.
#include <cstdint>
#include <string>

namespace ks::ui {

// 0xRRGGBB; Default means "the renderer's usual colour for this place".
using Color = std::uint32_t;
namespace color {
inline constexpr Color Default = 0xFF000000u;
inline constexpr Color Black = 0x000000u;
inline constexpr Color White = 0xFFFFFFu;
inline constexpr Color Red = 0xFF0000u;
inline constexpr Color Green = 0x008000u;
inline constexpr Color Blue = 0x0000FFu;
inline constexpr Color Navy = 0x000080u;
inline constexpr Color Maroon = 0x800000u;
inline constexpr Color Gray = 0x808080u;
inline constexpr Color Silver = 0xC0C0C0u;
inline constexpr Color Teal = 0x008080u;
inline constexpr Color Yellow = 0xFFFF00u;
}  // namespace color

struct Font {
    std::string name;  // empty: the renderer's default face
    int size = 9;      // points
    bool bold = false;
    bool italic = false;
    Color color = color::Default;

    bool operator==(const Font&) const = default;
};

// How a control sits in its parent.
enum class Align { None, Top, Bottom, Left, Right, Client };

enum class TextAlign { Left, Center, Right };

}  // namespace ks::ui
