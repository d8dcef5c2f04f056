/*
 * Implements fixed-point money on a signed 64-bit count of ten-thousandths. Parsing and double
 * conversion produce that count, and arithmetic works on it with checked builtins. Rounding,
 * multiplication of two amounts and division go through divRound on 128-bit intermediates.
 * Overflow and bad input throw Error; tryParse instead reports failure by returning false.
 */
#include "base/currency.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "base/error.h"

namespace ks {
namespace {

__extension__ typedef __int128 i128;

// Indexed by 4 - decimals in round, so keeping 2 decimals divides by step 100.
constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000};

bool addOverflows(std::int64_t a, std::int64_t b, std::int64_t& r) { return __builtin_add_overflow(a, b, &r); }
bool mulOverflows(std::int64_t a, std::int64_t b, std::int64_t& r) { return __builtin_mul_overflow(a, b, &r); }

[[noreturn]] void overflow() { throw Error("金额超出范围"); }

bool subOverflows(std::int64_t a, std::int64_t b, std::int64_t& r) { return __builtin_sub_overflow(a, b, &r); }

// Divides a 128-bit numerator by a positive divisor with the given rounding.
std::int64_t divRound(i128 num, i128 den, RoundMode mode) {
    if (den == 0) throw Error("除数不能为零");
    // A negative divisor is folded into the numerator so rounding sees only a positive den; the
    // magnitude is rounded and the sign reapplied afterwards, which keeps HalfAwayFromZero
    // symmetric.
    if (den < 0) { num = -num; den = -den; }
    bool negative = num < 0;
    i128 a = negative ? -num : num;
    i128 q = a / den;
    i128 rem = a % den;
    switch (mode) {
        case RoundMode::HalfAwayFromZero:
            // Example with den 10: num -125 gives q 12, rem 5; 10 >= 10 so q becomes 13, result
            // -13. Under HalfEven the same tie keeps the even 12, giving -12.
            if (rem * 2 >= den) ++q;
            break;
        case RoundMode::HalfEven:
            if (rem * 2 > den || (rem * 2 == den && (q & 1))) ++q;
            break;
        case RoundMode::TowardZero:
            break;
    }
    if (negative) q = -q;
    // Checked in 128 bits before narrowing, so an out-of-range quotient throws instead of
    // truncating.
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min()) overflow();
    return static_cast<std::int64_t>(q);
}

}  // namespace

Currency Currency::fromDouble(double value) {
    if (!std::isfinite(value)) throw Error("金额不是有效数字");
    double scaled = value * kScale;
    // The bound sits under the int64 limit of the scaled value, so the llround fallback below
    // cannot overflow.
    if (std::fabs(scaled) >= 9.2e18) overflow();
    // Use the shortest decimal text that reads back as the same double, so 100.005
    // stays 100.0050 rather than 100.0049999... of its binary form, while large
    // amounts keep all the digits the double holds.
    char buf[64];
    // Tries 15, 16, then 17 significant digits and keeps the first that reads back as value; if
    // none does, buf holds the 17-digit text.
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, value);
        if (std::strtod(buf, nullptr) == value) break;
    }
    Currency c;
    // %g can print exponent form such as "1e-05", which tryParse rejects; the amount then comes
    // from rounding the scaled double.
    if (tryParse(buf, c)) return c;
    return fromRaw(static_cast<std::int64_t>(std::llround(scaled)));
}

bool Currency::tryParse(std::string_view text, Currency& out) noexcept {
    std::size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    if (i == n) return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') { negative = text[i] == '-'; ++i; }
    i128 whole = 0;
    int digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        whole = whole * 10 + (text[i] - '0');
        if (whole > (i128)std::numeric_limits<std::int64_t>::max()) return false;
        ++i; ++digits;
    }
    i128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < n && text[i] == '.') {
        ++i;
        bool first = true;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            // Only four decimals are kept; the fifth alone decides rounding and later digits are
            // skipped, so "0.00004999" rounds down.
            if (fracDigits < 4) { frac = frac * 10 + (text[i] - '0'); ++fracDigits; }
            else if (first) { roundUp = text[i] >= '5'; first = false; }
            ++i; ++digits;
        }
    }
    // digits counts integer and decimal digits together, so "+3." and ".5" pass while "." or "-"
    // fail, as does any leftover character.
    if (i != n || digits == 0) return false;
    while (fracDigits < 4) { frac *= 10; ++fracDigits; }
    // The round-up is added before the sign, so negatives round away from zero too: "-100.00005"
    // gives raw -1000001.
    i128 raw = whole * kScale + frac + (roundUp ? 1 : 0);
    if (negative) raw = -raw;
    if (raw > std::numeric_limits<std::int64_t>::max() || raw < std::numeric_limits<std::int64_t>::min()) return false;
    out = fromRaw(static_cast<std::int64_t>(raw));
    return true;
}

Currency Currency::parse(std::string_view text) {
    Currency c;
    if (!tryParse(text, c)) throw Error("'" + std::string(text) + "' 不是有效的金额");
    return c;
}

Currency Currency::round(int decimals, RoundMode mode) const {
    if (decimals < 0 || decimals > 4) throw Error("金额小数位数必须在 0 到 4 之间");
    // Example: raw 123456 (12.3456) at two decimals divides by 100 to 1234 remainder 56, rounds to
    // 1235 and scales back to 123500, 12.35.
    std::int64_t step = kPow10[4 - decimals];
    std::int64_t r;
    if (mulOverflows(divRound(raw_, step, mode), step, r)) overflow();
    return fromRaw(r);
}

std::string Currency::format(int decimals) const {
    if (decimals < 0 || decimals > 4) throw Error("金额小数位数必须在 0 到 4 之间");
    std::int64_t r = round(decimals).raw_;
    bool negative = r < 0;
    unsigned long long a = negative ? 0ULL - static_cast<unsigned long long>(r) : static_cast<unsigned long long>(r);
    std::string s = std::to_string(a / kScale);
    if (decimals > 0) {
        // Adding kScale forces five digits whose last four are the zero-padded decimals: 500 gives
        // "10500", then "0500"; raw -5000 at two decimals prints "-0.50".
        std::string f = std::to_string(a % kScale + kScale).substr(1);  // four digits
        s += '.';
        s += f.substr(0, static_cast<std::size_t>(decimals));
    }
    return negative ? "-" + s : s;
}

std::string Currency::toString() const {
    std::string s = format(4);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

Currency Currency::operator-() const {
    if (raw_ == std::numeric_limits<std::int64_t>::min()) overflow();
    return fromRaw(-raw_);
}
Currency Currency::operator+(Currency o) const {
    std::int64_t r;
    if (addOverflows(raw_, o.raw_, r)) overflow();
    return fromRaw(r);
}
Currency Currency::operator-(Currency o) const {
    std::int64_t r;
    if (subOverflows(raw_, o.raw_, r)) overflow();
    return fromRaw(r);
}
void Currency::throwOverflow() { overflow(); }

void Currency::requireStorable(std::string_view field) const {
    if (storable()) return;
    throw Error("[" + std::string(field) + "]的金额 " + format(4) + " 超出范围: 金额的绝对值必须小于 100000000000。");
}
Currency Currency::operator*(std::int64_t n) const {
    std::int64_t r;
    if (mulOverflows(raw_, n, r)) overflow();
    return fromRaw(r);
}
Currency Currency::mul(Currency factor, RoundMode mode) const {
    // Two raw values multiplied carry the scale twice, so one kScale is divided out: 15000 * 25000
    // / 10000 = 37500, so 1.5 times 2.5 is 3.75.
    return fromRaw(divRound((i128)raw_ * factor.raw_, kScale, mode));
}
Currency Currency::div(std::int64_t n, RoundMode mode) const { return fromRaw(divRound(raw_, n, mode)); }
Currency Currency::div(Currency divisor, RoundMode mode) const {
    // Scaling the dividend first keeps four decimals: 1 divided by 3 is 10000 * 10000 / 30000,
    // rounded to 3333.
    return fromRaw(divRound((i128)raw_ * kScale, divisor.raw_, mode));
}

}  // namespace ks
