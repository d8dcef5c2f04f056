/*
 * Turns a birth date into an age and its unit in two stages. First, Mode fixes the year count.
 * Then the span from birth picks the finest unit that fits: minutes under an hour, hours up to 23,
 * days up to 28, months while the year count is zero, and otherwise years. CalcAge only supplies
 * the two clocks, the workstation's date and the database server's time.
 */
#include "module/person/calc_age.h"

#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/frame/ks_base_form.h"

namespace ksc {

namespace {

constexpr std::int64_t kMsPerMinute = 60 * 1000;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;

std::int64_t SpanMs(ks::DateTime a, ks::DateTime b) { return std::llabs(a.ms() - b.ms()); }

}  // namespace

void CalcAgeAt(int& Age, std::string& Unit, int Mode, ks::DateTime BirthDate, ks::DateTime Today,
               ks::DateTime Now) {
    const ks::DateTime today = Today.date();
    int years = Age;
    if (Mode == 0) {
        years = today.parts().year - BirthDate.parts().year;
    } else if (Mode == 1) {
        // Whole years of 365.25 days: 4 * span / (1461 days).
        years = static_cast<int>(4 * SpanMs(today, BirthDate) / (1461 * ks::DateTime::kMsPerDay));
    }
    Unit = "Y";
    const std::int64_t minutes = SpanMs(Now, BirthDate) / kMsPerMinute;
    if (minutes < 60) {
        Age = static_cast<int>(minutes);
        Unit = "N";
        return;
    }
    const std::int64_t hours = SpanMs(Now, BirthDate) / kMsPerHour;
    if (hours <= 23) {
        Age = static_cast<int>(hours);
        Unit = "H";
        return;
    }
    // Both ends are cut to their dates, so the day count ignores the time of day, unlike the
    // minute and hour spans above.
    const std::int64_t days = SpanMs(today, BirthDate.date()) / ks::DateTime::kMsPerDay;
    int age = 0;
    if (days > 28) {
        if (years > 0) {
            Age = years;
            return;
        }
        // Whole months of 30.4375 days: 16 * days / 487.
        age = static_cast<int>(16 * days / 487);
        Unit = "M";
    } else {
        age = static_cast<int>(days);
        Unit = "D";
    }
    // A zero month or day count is raised to 1, so the age never reads 0 once the hour branch is
    // passed.
    Age = age > 0 ? age : 1;
}

void CalcAge(int& Age, std::string& Unit, int Mode, ks::DateTime BirthDate) {
    if (!CoreDM) throw ks::Error("数据模块未创建.");
    CalcAgeAt(Age, Unit, Mode, BirthDate, WorkstationNow(), CoreDM->ServerTime());
}

}  // namespace ksc
