/*
 * Builds SQL literals: quoteSql doubles each single quote inside surrounding quotes, the date
 * forms quote DateTime's text, and escapeLikeText only adds backslashes, leaving the quoting to
 * quoteSql.
 */
#include "base/sql_text.h"

namespace ks {

std::string quoteSql(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string quoteSqlDate(DateTime value) { return quoteSql(value.toDateText()); }
std::string quoteSqlDateTime(DateTime value) { return quoteSql(value.toDateTimeText()); }

std::string escapeLikeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace ks
