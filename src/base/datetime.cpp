/*
 * Converts between calendar parts and the DateTime millisecond count whose zero is 1899-12-30
 * midnight, doing day arithmetic relative to 1970 and shifting by kEpochOffsetDays. Splitting a
 * count into day and time of day always uses floorDiv, so instants before the epoch still get a
 * time of day in 0..kMsPerDay-1. Parsing and fromParts check parts with validParts before
 * converting. Text output goes through putPadded into caller buffers, and the system clock builds
 * its value from local-time parts.
 */
#include "base/datetime.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/error.h"

namespace ks {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counting years from March puts the leap day at the year's end, so January and February
    // belong to the previous year here.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Negative, since 1899-12-30 precedes 1970-01-01; subtracting it turns a 1970-based day number
// into one counted from 1899-12-30.
const std::int64_t kEpochOffsetDays = daysFromCivil(1899, 12, 30);  // relative to 1970

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Rounds toward negative infinity: floorDiv(-1, kMsPerDay) is -1, so one millisecond before
    // the epoch is 1899-12-29 23:59:59.999.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool readInt(std::string_view s, std::size_t& i, int width, int& out) {
    // Requires exactly width digits with no sign; i advances only on success, so "2024-3-05" fails
    // at the month.
    if (i + static_cast<std::size_t>(width) > s.size()) return false;
    int v = 0;
    for (int k = 0; k < width; ++k) {
        char c = s[i + static_cast<std::size_t>(k)];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    i += static_cast<std::size_t>(width);
    out = v;
    return true;
}

bool validParts(const DateParts& p) {
    // Years are limited to 1..9999, and daysInMonth rejects dates such as 2023-02-29.
    return p.year >= 1 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
           p.day <= DateTime::daysInMonth(p.year, p.month) && p.hour >= 0 && p.hour < 24 &&
           p.minute >= 0 && p.minute < 60 && p.second >= 0 && p.second < 60 && p.millisecond >= 0 &&
           p.millisecond < 1000;
}

// v in decimal, zero-padded to width characters the way "%0*d" pads (a minus
// sign counts towards the width).
char* putPadded(char* p, int v, int width) {
    // Fast path for a nonnegative value below 10000 and width at most 4; a value with more digits
    // than width is written in full.
    if (v >= 0 && v < 10000 && width <= 4) {
        // The common case: every part of a date within years 0..9999.
        const int digits = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
        const int n = digits > width ? digits : width;
        for (int k = n - 1; k >= 0; --k, v /= 10) p[k] = static_cast<char>('0' + v % 10);
        return p + n;
    }
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    const char* d = digits;
    std::ptrdiff_t n = r.ptr - digits;
    // The minus sign is written first and counted in the width, so -5 at width 4 becomes "-005".
    if (v < 0) {
        *p++ = '-';
        ++d;
        --n;
        --width;
    }
    for (std::ptrdiff_t k = n; k < width; ++k) *p++ = '0';
    std::memcpy(p, d, static_cast<std::size_t>(n));
    return p + n;
}

std::string pad(int v, int width) {
    char buf[16];
    return std::string(buf, putPadded(buf, v, width));
}

// "YYYY-MM-DD", then " HH:NN:SS" with withTime, then ":zzz" with withMs.
std::size_t putText(const DateParts& p, char* out, bool withTime, bool withMs) {
    char* q = putPadded(out, p.year, 4);
    *q++ = '-';
    q = putPadded(q, p.month, 2);
    *q++ = '-';
    q = putPadded(q, p.day, 2);
    if (withTime) {
        *q++ = ' ';
        q = putPadded(q, p.hour, 2);
        *q++ = ':';
        q = putPadded(q, p.minute, 2);
        *q++ = ':';
        q = putPadded(q, p.second, 2);
        if (withMs) {
            *q++ = ':';
            q = putPadded(q, p.millisecond, 3);
        }
    }
    return static_cast<std::size_t>(q - out);
}

}  // namespace

bool DateTime::isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DateTime::daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

DateTime DateTime::fromParts(const DateParts& p) {
    if (!validParts(p)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                      p.minute, p.second, p.millisecond);
        throw Error(std::string("无效的日期时间: ") + buf);
    }
    // Example: 1900-01-01 12:00 is day 2 and 43200000 ms into it, giving 2 * 86400000 + 43200000 =
    // 216000000.
    std::int64_t days = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpochOffsetDays;
    std::int64_t t = ((static_cast<std::int64_t>(p.hour) * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond;
    return fromMs(days * kMsPerDay + t);
}

DateTime DateTime::fromDays(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) throw Error("无效的日期数值");
    if (days >= 0) return fromMs(std::llround(days * kMsPerDay));
    double whole = std::trunc(days);
    // Before the epoch the fraction still counts forward within the day: -1.25 gives -86400000 +
    // 21600000 = -64800000, which floorDiv places on day -1 at 06:00.
    return fromMs(static_cast<std::int64_t>(whole) * kMsPerDay + std::llround((whole - days) * kMsPerDay));
}

double DateTime::toDays() const {
    std::int64_t day = floorDiv(ms_, kMsPerDay);
    double fraction = static_cast<double>(ms_ - day * kMsPerDay) / kMsPerDay;
    // Mirrors fromDays: day -1 with fraction 0.25 gives -1.25, not -0.75.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

DateParts DateTime::parts() const {
    DateParts p;
    std::int64_t days = floorDiv(ms_, kMsPerDay);
    // t is in 0..kMsPerDay-1 because days was floored.
    std::int64_t t = ms_ - days * kMsPerDay;
    civilFromDays(days + kEpochOffsetDays, p.year, p.month, p.day);
    p.millisecond = static_cast<int>(t % 1000);
    t /= 1000;
    p.second = static_cast<int>(t % 60);
    t /= 60;
    p.minute = static_cast<int>(t % 60);
    p.hour = static_cast<int>(t / 60);
    return p;
}

DateTime DateTime::date() const { return fromMs(floorDiv(ms_, kMsPerDay) * kMsPerDay); }
std::int64_t DateTime::timeOfDayMs() const { return ms_ - floorDiv(ms_, kMsPerDay) * kMsPerDay; }
int DateTime::dayOfWeek() const {
    // 1899-12-30 was a Saturday (7).
    std::int64_t d = floorDiv(ms_, kMsPerDay);
    // Day 0 gives 7 (Saturday) and day 1 gives 1 (Sunday); the second modulo keeps negative days
    // in range, so day -1 gives 6.
    return static_cast<int>(((d + 6) % 7 + 7) % 7) + 1;
}

DateTime DateTime::addMonths(int months) const {
    DateParts p = parts();
    // One month count yields year and month by a single division: 2024-01-31 plus one month is
    // 2024-02, with the day clamped to 29.
    int total = p.year * 12 + (p.month - 1) + months;
    p.year = total / 12;
    p.month = total % 12 + 1;
    // For an invalid month daysInMonth answers 0, and fromParts then throws; results outside years
    // 1..9999 throw the same way.
    if (p.day > daysInMonth(p.year, p.month)) p.day = daysInMonth(p.year, p.month);
    return fromParts(p);
}

bool DateTime::tryParse(std::string_view s, DateTime& out) noexcept {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    DateParts p;
    std::size_t i = 0;
    // Only spaces are trimmed, every field has a fixed width, and the second date separator must
    // repeat the first, so "2024-03/05" fails.
    if (!readInt(s, i, 4, p.year)) return false;
    if (i >= s.size() || (s[i] != '-' && s[i] != '/')) return false;
    char sep = s[i++];
    if (!readInt(s, i, 2, p.month)) return false;
    if (i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!readInt(s, i, 2, p.day)) return false;
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T') return false;
        ++i;
        // Hours and minutes come as a pair; seconds and milliseconds are each optional, so
        // "2024-03-05 10:30" parses with zero seconds.
        if (!readInt(s, i, 2, p.hour) || i >= s.size() || s[i++] != ':' || !readInt(s, i, 2, p.minute)) return false;
        if (i < s.size()) {
            if (s[i++] != ':' || !readInt(s, i, 2, p.second)) return false;
            if (i < s.size()) {
                if (s[i] != '.' && s[i] != ':') return false;
                ++i;
                if (!readInt(s, i, 3, p.millisecond)) return false;
            }
        }
        if (i != s.size()) return false;
    }
    // Checking here keeps fromParts from throwing inside this noexcept function.
    if (!validParts(p)) return false;
    out = fromParts(p);
    return true;
}

DateTime DateTime::parse(std::string_view text) {
    DateTime d;
    if (!tryParse(text, d)) throw Error("'" + std::string(text) + "' 不是有效的日期时间");
    return d;
}

std::string DateTime::toDateText() const {
    char buf[kTextCapacity];
    return std::string(buf, putText(parts(), buf, false, false));
}

std::string DateTime::toDateTimeText() const {
    char buf[kTextCapacity];
    return std::string(buf, writeDateTimeText(buf));
}

std::string DateTime::toMsText() const {
    char buf[kTextCapacity];
    return std::string(buf, writeMsText(buf));
}

std::size_t DateTime::writeDateTimeText(char* out) const { return putText(parts(), out, true, false); }
std::size_t DateTime::writeMsText(char* out) const { return putText(parts(), out, true, true); }

std::string DateTime::format(std::string_view pic) const {
    DateParts p = parts();
    std::string out;
    bool afterHour = false;
    auto run = [&](std::size_t i, char c) {
        std::size_t n = 0;
        while (i + n < pic.size() && (pic[i + n] | 0x20) == c) ++n;
        return n;
    };
    for (std::size_t i = 0; i < pic.size();) {
        char c = pic[i];
        char lc = static_cast<char>(c | 0x20);
        if (c == '"' || c == '\'') {
            // An unclosed quote makes the rest of the picture literal.
            std::size_t j = pic.find(c, i + 1);
            if (j == std::string_view::npos) j = pic.size();
            out.append(pic.substr(i + 1, j - i - 1));
            i = j + 1;
            continue;
        }
        std::size_t n = (lc >= 'a' && lc <= 'z') ? run(i, lc) : 0;
        // Non-letters and letters outside the switch fall to default and are copied one character
        // at a time in their own case.
        switch (n ? lc : '\0') {
            // "y" or "yy" gives the year modulo 100; three or more give four digits.
            case 'y': out += n <= 2 ? pad(p.year % 100, 2) : pad(p.year, 4); break;
            case 'm':
                // afterHour, set by h and cleared by m or n, makes the next m mean minutes:
                // "hh:mm" prints minutes, "yyyy-mm" the month.
                if (afterHour) { out += n >= 2 ? pad(p.minute, 2) : std::to_string(p.minute); afterHour = false; }
                else out += n >= 2 ? pad(p.month, 2) : std::to_string(p.month);
                break;
            case 'd': out += n >= 2 ? pad(p.day, 2) : std::to_string(p.day); break;
            case 'h': out += n >= 2 ? pad(p.hour, 2) : std::to_string(p.hour); afterHour = true; break;
            case 'n': out += n >= 2 ? pad(p.minute, 2) : std::to_string(p.minute); afterHour = false; break;
            case 's': out += n >= 2 ? pad(p.second, 2) : std::to_string(p.second); break;
            case 'z': out += n >= 3 ? pad(p.millisecond, 3) : std::to_string(p.millisecond); break;
            default: out += c; n = 1; break;
        }
        i += n;
    }
    return out;
}

namespace {
class SystemClock final : public Clock {
public:
    DateTime now() const override {
        auto tp = std::chrono::system_clock::now();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
        std::time_t secs = static_cast<std::time_t>(ms / 1000);
        std::tm local{};
        localtime_r(&secs, &local);
        // A leap second (tm_sec 60) is clamped to 59, which fromParts accepts.
        return DateTime::fromParts({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                    local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(ms % 1000)});
    }
};
}  // namespace

const Clock& systemClock() {
    // Created once on first use and shared by every later caller.
    static const SystemClock clock;
    return clock;
}

}  // namespace ks
