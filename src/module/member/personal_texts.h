#pragma once
// Texts that reach the account editor's personal data from a person or a device,
// checked before they enter the account row or a statement: blanks and line
// breaks around them are dropped (readers pad their fields and end them with
// CR LF); a control character left inside, or an identity number that is not
// made of digits with an optional final X, is refused with a text that names
// where it came from.
#include <string>
#include <string_view>

namespace ksc {

enum class TTextSource {
    Typed,      // typed by the person
    IdCard,     // the identity card reader
    Insurance,  // the insurance card
};
inline constexpr TTextSource kTypedSource = TTextSource::Typed;
inline constexpr TTextSource kIdCardSource = TTextSource::IdCard;
inline constexpr TTextSource kInsuranceSource = TTextSource::Insurance;

// A search text for a pick list, trimmed; "检索条件含有无效字符." when a control
// character is left inside.
std::string CheckedSearchText(std::string_view text);
// A text value (name, nation, address ...) captioned for the message, trimmed.
std::string CheckedText(std::string_view text, std::string_view caption, TTextSource source);
// An identity number, trimmed: digits and a final X (a final x becomes X); empty
// is refused. Its length is the identity routine's business.
std::string CheckedIdNumber(std::string_view text, TTextSource source);

}  // namespace ksc
