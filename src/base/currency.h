#pragma once
// Money: a signed 64-bit count of 1/10000 units. Arithmetic is exact; conversions
// from floating point and divisions round explicitly.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace ks {

enum class RoundMode {
    HalfAwayFromZero,  // 0.125 -> 0.13, -0.125 -> -0.13
    HalfEven,          // banker's rounding: 0.125 -> 0.12, 0.135 -> 0.14
    TowardZero,
};

class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
    // Whole units; throws ks::Error when they do not fit.
    static constexpr Currency fromUnits(std::int64_t units) {
        std::int64_t raw = 0;
        if (__builtin_mul_overflow(units, kScale, &raw)) throwOverflow();
        return fromRaw(raw);
    }
    // Rounds the double's shortest decimal form to four places, half away from zero
    // (100.005 -> 100.0050, not 100.0049...); throws on NaN/overflow.
    static Currency fromDouble(double value);
    // Parses "12", "-12.5", "0.0001", "+3.", " 7.25 " (surrounding blanks allowed).
    // More than four decimals are rounded half away from zero: "100.00005" -> 100.0001.
    // Throws ks::Error naming the input when it is not a number.
    static Currency parse(std::string_view text);
    static bool tryParse(std::string_view text, Currency& out) noexcept;

    constexpr std::int64_t raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / kScale; }
    // Whole units, truncated toward zero.
    constexpr std::int64_t units() const { return raw_ / kScale; }

    // Rounds to `decimals` places (0..4).
    Currency round(int decimals, RoundMode mode = RoundMode::HalfAwayFromZero) const;

    // Fixed decimals: format(2) -> "12.30", "-0.50"; the "0.00" display form.
    std::string format(int decimals = 2) const;
    // Shortest exact form: 0.5 -> "0.5", 12.34 -> "12.34", 3 -> "3".
    std::string toString() const;

    // Amounts the databases hold exactly (fifteen significant digits with the
    // four decimals): a magnitude below 10^11 units. Larger amounts are refused
    // wherever money is stored or typed.
    static constexpr std::int64_t kStorableLimitUnits = 100000000000;
    constexpr bool storable() const { return raw_ > -kStorableLimitUnits * kScale && raw_ < kStorableLimitUnits * kScale; }
    // Throws ks::Error naming `field` when the amount is not storable.
    void requireStorable(std::string_view field) const;

    constexpr bool isZero() const { return raw_ == 0; }
    constexpr auto operator<=>(const Currency&) const = default;

    Currency operator-() const;
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    // Multiplication by a count or by another amount (rounded to four places).
    Currency operator*(std::int64_t n) const;
    Currency mul(Currency factor, RoundMode mode = RoundMode::HalfAwayFromZero) const;
    // Division rounded to four places; throws on division by zero.
    Currency div(std::int64_t n, RoundMode mode = RoundMode::HalfAwayFromZero) const;
    Currency div(Currency divisor, RoundMode mode = RoundMode::HalfAwayFromZero) const;

private:
    [[noreturn]] static void throwOverflow();

    std::int64_t raw_ = 0;
};

}  // namespace ks
