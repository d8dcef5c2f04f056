#pragma once
// The process-wide number and date formats. The module fixes them when it loads
// (moduleDefaults); ks::format's %m/%n/%f and the date texts below read them.
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace ks {

struct FormatSettings {
    // Default-constructed: the conventional regional settings of a workstation.
    std::string currencyString;
    // Where currencyString goes: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $". A negative amount
    // puts its sign first: "-$1".
    int currencyFormat = 0;
    int currencyDecimals = 2;
    char decimalSeparator = '.';
    char thousandSeparator = ',';  // '\0': none
    char dateSeparator = '-';
    char timeSeparator = ':';
    // Pictures as DateTime::format reads them; '/' and ':' in a picture stand for
    // dateSeparator and timeSeparator (see formatDateTime).
    std::string shortDateFormat = "yyyy-mm-dd";
    std::string longDateFormat = "yyyy-mm-dd";
    std::string shortTimeFormat = "hh:nn";
    std::string longTimeFormat = "hh:nn:ss";

    // The formats the module fixes for the whole process: no currency symbol, no
    // thousands separator, six currency decimals, "-" and ":", "yyyy-mm-dd",
    // long date "yyyy-mm-dd hh:nn:ss", "hh:nn", "hh:nn:ss"; the decimal separator
    // stays as the system has it.
    static FormatSettings moduleDefaults();
};

// The process-wide settings; they start as FormatSettings::moduleDefaults().
// Everything runs on the user-interface thread, so there is no locking.
const FormatSettings& formatSettings();
void setFormatSettings(const FormatSettings& settings);

// Restores the previous process-wide settings when it goes out of scope.
class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const FormatSettings& settings);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    FormatSettings saved_;
};

// Date-time picture formatting with the settings: the tokens of DateTime::format,
// plus '/' -> date separator, ':' -> time separator, "c" -> short date and long
// time (the time left out at midnight), "ddddd" -> short date, "dddddd" -> long
// date, "t" -> short time, "tt" -> long time. Quoted text stays literal.
std::string formatDateTime(std::string_view picture, DateTime value, const FormatSettings& settings = formatSettings());
std::string dateToText(DateTime value, const FormatSettings& settings = formatSettings());      // short date
std::string timeToText(DateTime value, const FormatSettings& settings = formatSettings());      // long time
// Short date and long time; the date alone at midnight.
std::string dateTimeToText(DateTime value, const FormatSettings& settings = formatSettings());

}  // namespace ks
