#pragma once
// A point in time as the host records keep it: days since 1899-12-30, here held
// exactly as milliseconds since that day (no time zone; workstation local time).
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ks {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class DateTime {
public:
    static constexpr std::int64_t kMsPerDay = 86400000;

    constexpr DateTime() = default;
    static constexpr DateTime fromMs(std::int64_t ms) { DateTime d; d.ms_ = ms; return d; }
    // Throws ks::Error when a part is out of range (month 13, 2023-02-29, hour 24 ...).
    static DateTime fromParts(const DateParts& p);
    static DateTime fromDate(int year, int month, int day) { return fromParts({year, month, day}); }
    // Days since 1899-12-30 with the time as fraction (the host records' form);
    // rounded to the millisecond. Before 1899-12-30 the whole part counts the days
    // back and the fraction is still the time of day: -1.25 is 1899-12-29 06:00.
    static DateTime fromDays(double days);
    // Parses "YYYY-MM-DD", "YYYY-MM-DD HH:NN:SS", "YYYY-MM-DD HH:NN:SS.zzz" and
    // "YYYY-MM-DD HH:NN:SS:zzz" ('/' is accepted as date separator, 'T' as the
    // separator between date and time). Throws ks::Error naming the text otherwise.
    static DateTime parse(std::string_view text);
    static bool tryParse(std::string_view text, DateTime& out) noexcept;

    constexpr std::int64_t ms() const { return ms_; }
    double toDays() const;  // the inverse of fromDays
    DateParts parts() const;
    DateTime date() const;          // midnight of the same day
    std::int64_t timeOfDayMs() const;
    int dayOfWeek() const;          // 1 = Sunday .. 7 = Saturday

    DateTime addDays(std::int64_t days) const { return fromMs(ms_ + days * kMsPerDay); }
    DateTime addMs(std::int64_t ms) const { return fromMs(ms_ + ms); }
    DateTime addMonths(int months) const;  // day clamped to the month's length
    DateTime addYears(int years) const { return addMonths(years * 12); }

    std::string toDateText() const;      // "YYYY-MM-DD"
    std::string toDateTimeText() const;  // "YYYY-MM-DD HH:NN:SS"
    std::string toMsText() const;        // "yyyy-mm-dd hh:mm:ss:zzz"
    // The same two texts written into out (at least kTextCapacity bytes, no
    // terminator); the answer is their length.
    static constexpr std::size_t kTextCapacity = 48;
    std::size_t writeDateTimeText(char* out) const;
    std::size_t writeMsText(char* out) const;
    // Picture formatting: yyyy yy mm m dd d hh h nn n ss s zzz; with "hh" or "h"
    // before it, "mm"/"m" means minutes. Text in double or single quotes is literal.
    std::string format(std::string_view picture) const;

    constexpr auto operator<=>(const DateTime&) const = default;

    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);

private:
    std::int64_t ms_ = 0;
};

// "Now" comes from a clock that tests can pin. The default reads the system time
// in local time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
};
const Clock& systemClock();

// A clock that stays where it is put, for tests and virtual timers.
class FixedClock final : public Clock {
public:
    explicit FixedClock(DateTime t = {}) : t_(t) {}
    DateTime now() const override { return t_; }
    void set(DateTime t) { t_ = t; }
    void advanceMs(std::int64_t ms) { t_ = t_.addMs(ms); }

private:
    DateTime t_;
};

}  // namespace ks
