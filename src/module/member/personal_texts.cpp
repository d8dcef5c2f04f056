#include "module/member/personal_texts.h"

#include "base/error.h"
#include "base/format.h"
#include "base/text_codec.h"

namespace ksc {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool HasControl(std::string_view text) {
    for (char c : text)
        if (IsControl(static_cast<unsigned char>(c))) return true;
    return false;
}

// What the message says the text came from ("" when typed).
std::string From(TTextSource source) {
    switch (source) {
        case TTextSource::IdCard: return "身份证读卡器返回的";
        case TTextSource::Insurance: return "医保卡返回的";
        case TTextSource::Typed: break;
    }
    return {};
}

// The text as a message may show it: control characters as "?".
std::string Shown(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (IsControl(static_cast<unsigned char>(c))) c = '?';
    return out;
}

}  // namespace

std::string CheckedSearchText(std::string_view text) {
    std::string out = ks::trim(text);
    if (HasControl(out)) throw ks::Error("检索条件含有无效字符.");
    return out;
}

std::string CheckedText(std::string_view text, std::string_view caption, TTextSource source) {
    std::string out = ks::trim(text);
    if (HasControl(out)) throw ks::Error(From(source) + std::string(caption) + "含有无效字符.");
    return out;
}

std::string CheckedIdNumber(std::string_view text, TTextSource source) {
    std::string number = ks::trim(text);
    if (number.empty())
        throw ks::Error(source == TTextSource::Typed ? std::string("身份证号码不能为空.")
                                                     : From(source) + "身份证号码为空.");
    for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        const bool lastX = (c == 'X' || c == 'x') && i + 1 == number.size();
        if ((c < '0' || c > '9') && !lastX)
            throw ks::Error(From(source) + ks::format("身份证号码无效: %s", {Shown(number)}));
    }
    // The check character is the capital X: patients are found by the number as
    // it is stored, compared with the searched text in capitals.
    if (number.back() == 'x') number.back() = 'X';
    return number;
}

}  // namespace ksc
