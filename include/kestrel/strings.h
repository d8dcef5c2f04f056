#pragma once
// Strings of the Kestrel host ABI.
//
// Every string that crosses the ABI is UTF-16 (char16_t, native byte order).
//
// In-parameters (KsStrIn): a pointer to zero-terminated UTF-16, or null for the
// empty string. The caller owns it; the callee reads it during the call only and
// never frees or keeps the pointer.
//
// Out-parameters (KsStr*) and string fields of records the callee fills: the callee
// stores a newly allocated KsStr (or null for the empty string) and the caller owns
// it from then on and frees it with freeString. The callee must not read what the
// variable held on entry (callers pass null there).
//
// In/out parameters (KsStr*, named "var Text" in the interface comments): on entry
// the variable holds a KsStr owned by the caller (or null); a callee that changes it
// frees the old string with freeString and stores a new one; on return the caller
// owns whatever the variable holds.
//
// A KsStr is a length-prefixed buffer allocated with the C library's malloc:
//     [uint32 byte length L, excluding the terminator][L bytes of UTF-16][u'\0']
// and the KsStr pointer points at the first UTF-16 unit (4 bytes past the start of
// the block). So a KsStr is also a valid zero-terminated KsStrIn. It is freed with
// free(pointer - 4 bytes). The process has one C library, so module and host (in any
// language able to call malloc/free) allocate and free each other's strings.
// allocString/freeString below implement exactly this.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "kestrel/types.h"

namespace ks {

using KsStr = char16_t*;
using KsStrIn = const char16_t*;

// A new KsStr holding the units [data, data + units); null when units is 0.
// Throws std::bad_alloc when memory is exhausted (callers inside interface
// methods turn that into kOutOfMemory).
inline KsStr allocString(const char16_t* data, std::size_t units) {
    if (units == 0) return nullptr;
    if (units > (UINT32_MAX / 2) - 2) throw std::bad_alloc();
    const std::uint32_t bytes = static_cast<std::uint32_t>(units * 2);
    auto* block = static_cast<unsigned char*>(std::malloc(4 + bytes + 2));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, &bytes, 4);
    auto* s = reinterpret_cast<char16_t*>(block + 4);
    if (data) std::memcpy(s, data, bytes);
    s[units] = u'\0';
    return s;
}
inline KsStr allocString(std::u16string_view text) { return allocString(text.data(), text.size()); }

inline void freeString(KsStr s) noexcept {
    if (s) std::free(reinterpret_cast<unsigned char*>(s) - 4);
}

// Units of a KsStr, read from its length prefix.
inline std::size_t stringUnits(const char16_t* allocated) noexcept {
    if (!allocated) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(allocated) - 4, 4);
    return bytes / 2;
}

// View of a KsStr (length prefix) and of an in-string (scanned to the terminator).
inline std::u16string_view viewString(const char16_t* allocated) noexcept {
    return allocated ? std::u16string_view(allocated, stringUnits(allocated)) : std::u16string_view();
}
inline std::u16string_view viewIn(KsStrIn s) noexcept {
    return s ? std::u16string_view(s) : std::u16string_view();
}

// Frees the string of a kVtString value and leaves the value kVtEmpty.
inline void variantClear(KsVariant& v) noexcept {
    if (v.Type == kVtString) freeString(v.Str);
    v.Type = kVtEmpty;
    v.Reserved1 = 0;
    v.Reserved2 = 0;
    v.Int = 0;
}

// Owner of one KsStr, for C++ callers and callees.
//   KsString s(u"text");   Call(s.in());            in-parameter
//   KsString r;            Call(r.put());           out-parameter (old value freed)
//   KsString t(u"x");      Call(t.inout());         in/out parameter
class KsString {
public:
    KsString() = default;
    explicit KsString(std::u16string_view text) : s_(allocString(text)) {}
    KsString(const KsString& o) : s_(allocString(o.view())) {}
    KsString(KsString&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    KsString& operator=(const KsString& o) {
        if (this != &o) reset(allocString(o.view()));
        return *this;
    }
    KsString& operator=(KsString&& o) noexcept {
        if (this != &o) reset(std::exchange(o.s_, nullptr));
        return *this;
    }
    ~KsString() { freeString(s_); }

    static KsString adopt(KsStr s) noexcept { KsString r; r.s_ = s; return r; }

    KsStrIn in() const noexcept { return s_ ? s_ : u""; }
    KsStr* put() noexcept { reset(); return &s_; }
    KsStr* inout() noexcept { return &s_; }
    KsStr release() noexcept { return std::exchange(s_, nullptr); }
    void reset(KsStr s = nullptr) noexcept { freeString(std::exchange(s_, s)); }

    std::u16string_view view() const noexcept { return viewString(s_); }
    std::u16string str() const { return std::u16string(view()); }
    bool empty() const noexcept { return stringUnits(s_) == 0; }

private:
    KsStr s_ = nullptr;
};

// Stores a copy of text into an out-parameter (null out is a caller error).
inline KsResult putString(KsStr* out, std::u16string_view text) {
    if (!out) return kPointer;
    *out = allocString(text);
    return kOk;
}

// Replaces the string of an in/out parameter: frees what it held, stores a copy.
inline KsResult replaceString(KsStr* inout, std::u16string_view text) {
    if (!inout) return kPointer;
    KsStr fresh = allocString(text);
    freeString(*inout);
    *inout = fresh;
    return kOk;
}

}  // namespace ks
