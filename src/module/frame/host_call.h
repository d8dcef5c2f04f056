#pragma once
// Small helpers for calling the host through its interfaces: text conversion at
// the boundary and turning a failed call into a ks::Error with the host's text.
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text_codec.h"
#include "kestrel/strings.h"
#include "kestrel/types.h"

namespace ksc {

inline std::u16string ToHost(std::string_view utf8) { return ks::utf8ToUtf16(utf8); }
inline std::string FromHost(std::u16string_view utf16) { return ks::utf16ToUtf8(utf16); }
inline std::string FromHost(const ks::KsString& s) { return ks::utf16ToUtf8(s.view()); }
inline std::string FromHostStr(const char16_t* allocated) { return ks::utf16ToUtf8(ks::viewString(allocated)); }

// Text of a failed call: the object's last error when it has one, else a generic
// text naming the operation and the code.
std::string FailureText(ks::KsResult result, std::string_view operation, const std::string& hostText);

// Throws ks::Error when `result` is a failure; the text comes from obj's
// GetLastError slot (every host interface that can fail has one).
template <class T>
void HostCheck(T* obj, ks::KsResult result, std::string_view operation) {
    if (ks::succeeded(result)) return;
    std::string text;
    if (obj) {
        ks::KsString last;
        if (ks::succeeded(obj->GetLastError(last.put()))) text = FromHost(last);
    }
    throw ks::Error(FailureText(result, operation, text));
}

}  // namespace ksc
