#pragma once
// Basic types of the Kestrel host ABI: results, booleans, handles, interface
// identifiers and typed values. Header-only; C++ standard library only.
//
// Binary conventions (the contract a host or module in any language follows):
// - Platform: 64-bit Linux (System V AMD64 or AAPCS64). Every function of the ABI
//   uses the platform's C calling convention.
// - Integers are the fixed-width types named here (little-endian); "int32" below is
//   std::int32_t and so on.
// - Booleans that cross the ABI are KsBool: 16-bit, -1 (kTrue) for true, 0 (kFalse)
//   for false. A receiver treats every nonzero value as true.
// - Handles (window, icon, module, native connection) are pointer-sized integers
//   (KsHandle). Window handles are the screen toolkit's form ids; 0 means none.
// - Date-times are doubles: days since 1899-12-30, the time of day as fraction.
// - Strings: see strings.h. Records: see records.h. Interfaces: see unknown.h.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ks {

using KsResult = std::int32_t;
using KsBool = std::int16_t;
using KsHandle = std::intptr_t;

inline constexpr KsBool kTrue = -1;
inline constexpr KsBool kFalse = 0;
constexpr KsBool toKsBool(bool b) noexcept { return b ? kTrue : kFalse; }
constexpr bool fromKsBool(KsBool b) noexcept { return b != 0; }

// Result codes of interface methods (the values of COM HRESULTs). Success is any
// value >= 0; a failed call is negative. After a failed call the caller reads the
// failure text with the object's GetLastError slot (every interface of this ABI
// that can fail has one); the text is what a person reads.
inline constexpr KsResult kOk = 0;
inline constexpr KsResult kFalseResult = 1;  // success, "nothing done"
inline constexpr KsResult kNotImpl = static_cast<KsResult>(0x80004001u);
inline constexpr KsResult kNoInterface = static_cast<KsResult>(0x80004002u);
inline constexpr KsResult kPointer = static_cast<KsResult>(0x80004003u);
inline constexpr KsResult kFail = static_cast<KsResult>(0x80004005u);
inline constexpr KsResult kUnexpected = static_cast<KsResult>(0x8000FFFFu);
inline constexpr KsResult kOutOfMemory = static_cast<KsResult>(0x8007000Eu);
inline constexpr KsResult kInvalidArg = static_cast<KsResult>(0x80070057u);

constexpr bool succeeded(KsResult r) noexcept { return r >= 0; }
constexpr bool failed(KsResult r) noexcept { return r < 0; }

// Interface identifier, 16 bytes, the layout of a Windows GUID:
// Data1 little-endian uint32, Data2 and Data3 uint16, Data4 eight bytes as written.
struct KsGuid {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const KsGuid& a, const KsGuid& b) noexcept {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i]) return false;
        return true;
    }
};
static_assert(sizeof(KsGuid) == 16);

namespace detail {
consteval std::uint32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
    throw "not a hexadecimal digit in an interface identifier";
}
consteval std::uint32_t hexField(std::string_view s, std::size_t pos, std::size_t digits) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) v = (v << 4) | hexDigit(s[pos + i]);
    return v;
}
}  // namespace detail

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" -> KsGuid, at compile time.
consteval KsGuid makeGuid(std::string_view s) {
    if (s.size() != 38 || s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-' || s[37] != '}')
        throw "malformed interface identifier";
    KsGuid g{};
    g.Data1 = detail::hexField(s, 1, 8);
    g.Data2 = static_cast<std::uint16_t>(detail::hexField(s, 10, 4));
    g.Data3 = static_cast<std::uint16_t>(detail::hexField(s, 15, 4));
    g.Data4[0] = static_cast<std::uint8_t>(detail::hexField(s, 20, 2));
    g.Data4[1] = static_cast<std::uint8_t>(detail::hexField(s, 22, 2));
    for (std::size_t i = 0; i < 6; ++i)
        g.Data4[2 + i] = static_cast<std::uint8_t>(detail::hexField(s, 25 + 2 * i, 2));
    return g;
}

// A typed value (attribute values of XML documents, query field values).
// Layout: uint16 Type at +0, six reserved bytes (zero), 8-byte payload at +8;
// 16 bytes in all. Payload by type:
//   kVtEmpty, kVtNull   none
//   kVtInt              Int: int64
//   kVtFloat            Float: double
//   kVtCurrency         Int: int64 in 1/10000 units (12.3400 is 123400)
//   kVtDateTime         Float: days since 1899-12-30
//   kVtString           Str: a KsStr (strings.h); null is the empty string
//   kVtBool             Int: -1 true, 0 false
// Ownership follows the string rules: a value passed in stays the caller's; a value
// returned through an out-parameter belongs to the caller, who releases it with
// variantClear (strings.h), which frees the string of a kVtString.
enum KsVarType : std::uint16_t {
    kVtEmpty = 0,
    kVtNull = 1,
    kVtInt = 2,
    kVtFloat = 3,
    kVtCurrency = 4,
    kVtDateTime = 5,
    kVtString = 6,
    kVtBool = 7,
};

struct KsVariant {
    std::uint16_t Type;
    std::uint16_t Reserved1;
    std::uint32_t Reserved2;
    union {
        std::int64_t Int;
        double Float;
        char16_t* Str;
    };
};
static_assert(sizeof(KsVariant) == 16);
static_assert(offsetof(KsVariant, Int) == 8);

}  // namespace ks
