#pragma once
// Display texts of values as grids and editors show them: number pictures in the
// toolkit's style ("0.00", "#,##0.00", "0.######", "共0个", "合计(0.######)"), date
// pictures, and the defaults (money with two decimals, dates as the settings say).
#include <string>
#include <string_view>

#include "base/value.h"

namespace ks::ui {

// Formats a number with a picture. Digit placeholders are '0' (always a digit) and
// '#' (a digit when significant); '.' marks the decimals and ',' in the integer
// part groups thousands; quoted text ('...' or "...") and every other character
// are literal. Up to three sections separated by ';' serve positive, negative
// (shown without sign) and zero values. Rounds half away from zero; a currency is
// formatted from its exact decimal value. An empty picture gives the shortest
// exact form. Throws ks::Error when the value is not a number.
std::string formatNumber(std::string_view picture, const Value& value);

// The text a cell shows for a value: "" for null; with a picture, numbers through
// formatNumber and dates through the date picture; without one, money (a currency
// value, or a Currency/BCD field) with two decimals, a Date field as the short
// date, a Time field as the long time, other dates as date and time (the date
// alone at midnight), everything else as Value::asString.
std::string formatValue(const Value& value, FieldType type = FieldType::Unknown, std::string_view picture = {});

}  // namespace ks::ui
