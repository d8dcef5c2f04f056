/*
 * Keeps one process-wide FormatSettings, created from moduleDefaults on first use. formatSettings,
 * setFormatSettings and ScopedFormatSettings all read or overwrite that single object. Date-time
 * texts pass through expand, which turns the separator characters and named formats of a picture
 * into literal or token text, and the result then goes to DateTime::format.
 */
#include "base/format_settings.h"

namespace ks {
namespace {

FormatSettings& current() {
    // The function-local static is built on the first call, so reading the settings from another
    // static's initializer still sees moduleDefaults.
    static FormatSettings settings = FormatSettings::moduleDefaults();
    return settings;
}

void appendLiteral(std::string& out, char c) {
    if (c == '\0') return;
    // Quotes the separator with the other quote character, so a '"' separator is wrapped in single
    // quotes. A '\0' separator adds nothing.
    char quote = c == '"' ? '\'' : '"';
    out += quote;
    out += c;
    out += quote;
}

// Rewrites a picture with the settings' separators and named formats into one that
// DateTime::format reads literally.
std::string expand(std::string_view pic, DateTime value, const FormatSettings& s, int depth) {
    std::string out;
    auto named = [&](const std::string& inner) {
        // Expands a named format, which may itself hold named tokens. Past depth 3 the named part
        // is left out, which stops a format that names itself.
        if (depth < 3) out += expand(inner, value, s, depth + 1);
    };
    for (std::size_t i = 0; i < pic.size();) {
        char c = pic[i];
        if (c == '"' || c == '\'') {
            std::size_t j = pic.find(c, i + 1);
            // An unterminated quote runs to the end of the picture.
            j = j == std::string_view::npos ? pic.size() : j + 1;
            out.append(pic.substr(i, j - i));
            i = j;
            continue;
        }
        char lc = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        std::size_t n = 1;
        if (lc >= 'a' && lc <= 'z')
            while (i + n < pic.size() && (pic[i + n] | 0x20) == lc) ++n;
        if (c == '/') {
            appendLiteral(out, s.dateSeparator);
        } else if (c == ':') {
            appendLiteral(out, s.timeSeparator);
        } else if (lc == 'c' && n == 1) {
            named(s.shortDateFormat);
            // Adds the long time only when the time of day is nonzero, so midnight shows the date
            // alone.
            if (value.timeOfDayMs() != 0) {
                out += ' ';
                named(s.longTimeFormat);
            }
        } else if (lc == 'd' && n == 5) {
            named(s.shortDateFormat);
        } else if (lc == 'd' && n >= 6) {
            named(s.longDateFormat);
        } else if (lc == 't' && n == 1) {
            named(s.shortTimeFormat);
        } else if (lc == 't' && n == 2) {
            named(s.longTimeFormat);
        } else {
            // Any other run is left for DateTime::format to interpret.
            out.append(pic.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace

FormatSettings FormatSettings::moduleDefaults() {
    FormatSettings s;
    s.currencyString.clear();
    s.currencyDecimals = 6;
    s.thousandSeparator = '\0';
    s.dateSeparator = '-';
    s.timeSeparator = ':';
    s.shortDateFormat = "yyyy-mm-dd";
    s.longDateFormat = "yyyy-mm-dd hh:nn:ss";
    s.shortTimeFormat = "hh:nn";
    s.longTimeFormat = "hh:nn:ss";
    return s;
}

const FormatSettings& formatSettings() { return current(); }
void setFormatSettings(const FormatSettings& settings) { current() = settings; }

// Saves a copy before overwriting, and the destructor writes it back. Nested scopes therefore
// restore in reverse order.
ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& settings) : saved_(current()) {
    current() = settings;
}
ScopedFormatSettings::~ScopedFormatSettings() { current() = saved_; }

std::string formatDateTime(std::string_view picture, DateTime value, const FormatSettings& settings) {
    return value.format(expand(picture, value, settings, 0));
}

std::string dateToText(DateTime value, const FormatSettings& settings) {
    return formatDateTime(settings.shortDateFormat, value, settings);
}

std::string timeToText(DateTime value, const FormatSettings& settings) {
    return formatDateTime(settings.longTimeFormat, value, settings);
}

std::string dateTimeToText(DateTime value, const FormatSettings& settings) {
    // "c" gives the short date plus the long time, dropping the time at midnight.
    return formatDateTime("c", value, settings);
}

}  // namespace ks
