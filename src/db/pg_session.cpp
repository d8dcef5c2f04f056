/*
 * Talks to a PostgreSQL server through libpq. It turns connection strings into libpq keyword lists
 * and rewrites texts in the shared notation into the server's. Session runs statements and returns
 * RowSets typed from each result column's server type. Session also keeps per-connection state:
 * released statements are queued and deallocated before the next statement, and statements run
 * with Keep are prepared on their second run and cached. A connection lost during a transaction is
 * reset, but statements are then refused until the caller rolls back. Errors go through fail,
 * which records the SQLSTATE per thread and throws DbError.
 */
#include "db/pg_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/connection.h"
#include "db/sql_text.h"
#include "db/sqlite_result.h"

namespace ks::pg {

namespace {

// The SQLSTATE of the last failed statement on this thread. It is cleared before each statement
// and set by fail, so a caller can pass it to isConflict after catching a DbError.
thread_local std::string t_lastSqlState;

// Type ids of the built-in types the schema uses (pg_type.oid).
enum : Oid {
    kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOidType = 26,
    kFloat4 = 700, kFloat8 = 701, kUnknown = 705, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083,
    kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700
};

const char* kNoPassword =
    "连接字符串不能包含密码: 请把密码放在密码文件 (~/.pgpass 或 PGPASSFILE) 或环境变量 PGPASSWORD 中。";

// Maps a result column's server type and type modifier to a FieldType. Types not listed read as
// String.
FieldDef fieldOf(const PGresult* res, int column) {
    FieldDef f(PQfname(res, column), FieldType::String);
    const int mod = PQfmod(res, column);
    switch (PQftype(res, column)) {
        case kBool: f.type = FieldType::Boolean; break;
        case kInt2: f.type = FieldType::SmallInt; break;
        case kInt4: f.type = FieldType::Integer; break;
        case kInt8:
        case kOidType: f.type = FieldType::LargeInt; break;
        case kFloat4:
        case kFloat8: f.type = FieldType::Float; break;
        case kNumeric: {
            // NUMERIC(19,4) is money; other scales up to four are exact decimals.
            const int precision = mod >= 4 ? ((mod - 4) >> 16) & 0xffff : -1;
            const int scale = mod >= 4 ? (mod - 4) & 0xffff : -1;
            // Only NUMERIC(19,4) reads as Currency. A scale above four cannot be held with four
            // decimals and reads as Float, and anything else, including an undeclared precision,
            // reads as BCD.
            if (precision == 19 && scale == 4) f.type = FieldType::Currency;
            else f.type = scale > 4 ? FieldType::Float : FieldType::BCD;
            break;
        }
        case kTimestamp:
        case kTimestampTz: f.type = FieldType::DateTime; break;
        case kDate: f.type = FieldType::Date; break;
        case kTime: f.type = FieldType::Time; break;
        case kBytea: f.type = FieldType::Blob; break;
        case kText: f.type = FieldType::Memo; break;
        case kVarchar:
        case kBpchar:
            f.type = FieldType::String;
            // The typmod of varchar(n) and char(n) is n + 4. An unbounded column has -1 and leaves
            // the size as FieldDef set it.
            if (mod >= 4) f.size = mod - 4;
            break;
        default: f.type = FieldType::String; break;
    }
    return f;
}

// Returns -1 for a byte that is not a hex digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Date and time texts of the server ("2026-01-02 03:04:05.123456") to the
// millisecond the rest of the system keeps.
bool parseServerDateTime(std::string_view text, DateTime& out) {
    std::string t(text);
    // The server writes as many decimals as needed ("05.09", "05.123456").
    if (auto dot = t.find('.'); dot != std::string::npos) {
        // Example: "05.123456" is cut to "05.123" and "05.09" is padded to "05.090", so tryParse
        // sees exactly three decimals whenever there is a fraction.
        t.resize(std::min(t.size(), dot + 4));
        while (t.size() < dot + 4) t += '0';
    }
    return DateTime::tryParse(t, out);
}

// Converts one cell from the server's text format to a Value of the column's FieldType. A null
// cell gives an empty Value.
Value valueOf(const PGresult* res, int row, int column, FieldType type) {
    if (PQgetisnull(res, row, column)) return {};
    const char* p = PQgetvalue(res, row, column);
    const std::string_view text(p, static_cast<std::size_t>(PQgetlength(res, row, column)));
    switch (type) {
        // In text format the server writes booleans as "t" or "f".
        case FieldType::Boolean: return Value(text == "t");
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt: return Value(std::strtoll(p, nullptr, 10));
        case FieldType::Float: return Value(std::strtod(p, nullptr));
        case FieldType::Currency:
        case FieldType::BCD: {
            Currency c;
            if (Currency::tryParse(text, c)) return Value(c);
            // A numeric that Currency cannot parse falls back to a double.
            return Value(std::strtod(p, nullptr));
        }
        case FieldType::Date:
        case FieldType::DateTime: {
            DateTime d;
            // A text that does not parse as a date comes back unchanged as a string.
            if (!parseServerDateTime(text, d)) return Value(std::string(text));
            // A Date column keeps only the date part.
            return Value(type == FieldType::Date ? d.date() : d);
        }
        case FieldType::Time: {
            int h = 0, m = 0, s = 0;
            if (std::sscanf(p, "%d:%d:%d", &h, &m, &s) != 3) return Value(std::string(text));
            std::int64_t ms = 0;
            if (const char* dot = std::strchr(p, '.')) {
                // The fraction is padded and cut to three digits. Example: "12:30:05.5" gives 500
                // ms, so the value is 45005500 ms after midnight.
                std::string frac = std::string(dot + 1).append("000").substr(0, 3);
                ms = std::strtoll(frac.c_str(), nullptr, 10);
            }
            return Value(DateTime::fromMs(((h * 60LL + m) * 60 + s) * 1000 + ms));
        }
        case FieldType::Blob: {
            Bytes b;
            // bytea arrives in hex format, "\x" followed by two digits per byte. Any other form
            // yields empty bytes.
            if (text.size() >= 2 && text[0] == '\\' && text[1] == 'x') {
                b.reserve((text.size() - 2) / 2);
                for (std::size_t i = 2; i + 1 < text.size(); i += 2)
                    b.push_back(static_cast<std::uint8_t>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
            }
            return Value(std::move(b));
        }
        default: return Value(std::string(text));
    }
}

// Bytes that can be part of an unquoted name. Bytes from 0x80 up count, so UTF-8 names stay whole.
bool isNameByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// Maps lower-case names to the mixed-case spellings that addNameSpellings registers. It is read
// under a shared lock and written under a unique one.
struct Spellings {
    std::shared_mutex mutex;
    std::unordered_map<std::string, std::string> byLower;
};

Spellings& spellings() {
    static auto* s = new Spellings;  // never destroyed: used until the process ends
    return *s;
}

// The server folds unquoted names to lower case; a column name takes back the
// spelling the command text gives it ("select VBU01 ..." reads "VBU01"), else
// the registered spelling of the name ("select * ..." reads "VBU01" too).
void restoreCase(std::string& name, std::string_view text) {
    // The destructor runs on every exit unless done is set, so a name not found in the text falls
    // back to its registered spelling.
    struct Fallback {
        std::string& name;
        bool done = false;
        ~Fallback() {
            if (done || name.empty()) return;
            Spellings& s = spellings();
            std::shared_lock lock(s.mutex);
            if (auto it = s.byLower.find(name); it != s.byLower.end()) name = it->second;
        }
    } fallback{name};
    if (name.empty()) return;
    for (char c : name)
        if (c >= 'A' && c <= 'Z') {
            fallback.done = true;  // quoted: already as written
            return;
        }
    const std::size_t n = name.size();
    // Looks for the name as a whole word, ignoring ASCII case, and the first match wins. Example:
    // "vbu01" in "select VBU01 from t" matches at offset 7 and becomes "VBU01".
    for (std::size_t i = 0; i + n <= text.size(); ++i) {
        if (i > 0 && isNameByte(text[i - 1])) continue;
        if (i + n < text.size() && isNameByte(text[i + n])) continue;
        bool same = true;
        for (std::size_t k = 0; k < n && same; ++k) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == name[k];
        }
        if (same) {
            name.assign(text.substr(i, n));
            fallback.done = true;
            return;
        }
    }
}

// %.17g prints enough digits for the server to read back the same double.
std::string formatDouble(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

}  // namespace

// Compares in lower case. It accepts a postgres URI, or a Provider key naming PostgreSQL among
// ';'-separated pairs.
bool isServerConnectionString(std::string_view text) {
    std::string t = toLowerAscii(trim(text));
    if (t.rfind("postgresql://", 0) == 0 || t.rfind("postgres://", 0) == 0) return true;
    // "Provider=PostgreSQL" among key=value pairs.
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t semi = t.find(';', i);
        std::string pair = t.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
        if (auto eq = pair.find('='); eq != std::string::npos && trim(pair.substr(0, eq)) == "provider") {
            std::string v = trim(pair.substr(eq + 1));
            if (v == "postgresql" || v == "postgres" || v == "pgsql") return true;
        }
        if (semi == std::string::npos) break;
        i = semi + 1;
    }
    return false;
}

// Builds libpq keyword and value lists from either a URI, parsed by libpq itself, or ';'-separated
// key=value pairs. A password in either form is refused. connect_timeout 10 is added when no
// timeout is given, client_encoding is always UTF8, and a read-only connection gets
// default_transaction_read_only as a session option.
ConnectOptions parseConnectionString(std::string_view text) {
    ConnectOptions o;
    std::string t = trim(text);
    std::string lower = toLowerAscii(t);
    bool hasTimeout = false;
    if (lower.rfind("postgresql://", 0) == 0 || lower.rfind("postgres://", 0) == 0) {
        // An address may be followed by ";Mode=Read" (the read replica).
        if (auto semi = t.find(';'); semi != std::string::npos) {
            std::string rest = toLowerAscii(t.substr(semi + 1));
            rest.erase(std::remove(rest.begin(), rest.end(), ' '), rest.end());
            // Blanks are removed first, and only Mode=Read or Mode=ReadOnly may follow the
            // address. Any other suffix throws.
            if (rest == "mode=read" || rest == "mode=readonly") o.readOnly = true;
            else if (!rest.empty()) throw Error("连接字符串无效: 地址后只能跟 ;Mode=Read: " + t.substr(semi));
            t.resize(semi);
        }
        char* err = nullptr;
        // PQconninfoParse lists every keyword libpq knows. Only those carrying a value are passed
        // on.
        PQconninfoOption* opts = PQconninfoParse(t.c_str(), &err);
        if (!opts) {
            std::string msg = err ? err : "无法识别";
            PQfreemem(err);
            throw Error("连接字符串无效: " + trim(msg));
        }
        bool password = false;
        for (PQconninfoOption* p = opts; p->keyword; ++p) {
            if (!p->val) continue;
            std::string key = p->keyword;
            if (key == "password" && *p->val) password = true;
            if (key == "connect_timeout") hasTimeout = true;
            if (key == "options" && std::string(p->val).find("default_transaction_read_only=on") != std::string::npos)
                o.readOnly = true;
            o.keywords.push_back(key);
            o.values.push_back(p->val);
        }
        PQconninfoFree(opts);
        // The password check comes after PQconninfoFree, so the option array is freed before the
        // throw.
        if (password) throw Error(kNoPassword);
    } else {
        std::size_t i = 0;
        while (i < t.size()) {
            std::size_t semi = t.find(';', i);
            std::string pair = t.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
            // i moves past the pair before the pair is handled, so the continue statements below
            // cannot loop forever.
            i = semi == std::string::npos ? t.size() : semi + 1;
            auto eq = pair.find('=');
            if (eq == std::string::npos) {
                if (!trim(pair).empty()) throw Error("连接字符串无效: '" + trim(pair) + "' 不是 键=值。");
                continue;
            }
            std::string key = toLowerAscii(trim(pair.substr(0, eq)));
            std::string value = trim(pair.substr(eq + 1));
            // One pair of surrounding double quotes is removed. Quotes inside the value stay as
            // they are.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            auto put = [&](const char* k) {
                o.keywords.emplace_back(k);
                o.values.push_back(value);
            };
            // Provider was already checked by isServerConnectionString and has no libpq keyword.
            if (key == "provider") continue;
            // ADO-style keys are mapped to libpq keywords. A Mode other than read or readonly sets
            // readOnly false, and a later Mode overrides an earlier one. A password key throws,
            // and so does any unknown key, so a misspelt key is never dropped silently.
            if (key == "host" || key == "server" || key == "data source") put("host");
            else if (key == "port") put("port");
            else if (key == "database" || key == "initial catalog") put("dbname");
            else if (key == "user id" || key == "user" || key == "username" || key == "uid") put("user");
            else if (key == "connect timeout" || key == "timeout") { put("connect_timeout"); hasTimeout = true; }
            else if (key == "ssl mode" || key == "sslmode") put("sslmode");
            else if (key == "application name") put("application_name");
            else if (key == "mode") o.readOnly = toLowerAscii(value) == "read" || toLowerAscii(value) == "readonly";
            else if (key == "password" || key == "pwd") throw Error(kNoPassword);
            else throw Error("连接字符串无效: 不认识的键 '" + trim(pair.substr(0, eq)) + "'。");
        }
    }
    if (!hasTimeout) {
        o.keywords.emplace_back("connect_timeout");
        o.values.emplace_back("10");
    }
    o.keywords.emplace_back("client_encoding");
    o.values.emplace_back("UTF8");
    if (o.readOnly) {
        o.keywords.emplace_back("options");
        o.values.emplace_back("-c default_transaction_read_only=on");
    }
    return o;
}

namespace {

// "SELECT TOP n ..." (the row limit written before the conditions that a
// screen appends) as the server takes it: "SELECT ... LIMIT n" at the end.
// Leading blanks and comments are kept; other texts come back empty.
std::string topToLimit(std::string_view s) {
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (s.compare(i, 2, "--") == 0) {
            i = s.find('\n', i);
            if (i == std::string_view::npos) return {};
        } else if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i + 2);
            if (i == std::string_view::npos) return {};
            i += 2;
        } else {
            break;
        }
    }
    // Returns the position after word w and the blanks that must follow it, or npos. The word is
    // compared in lower case.
    auto word = [&](std::size_t at, std::string_view w) {
        if (toLowerAscii(s.substr(at, w.size())) != w) return std::string_view::npos;
        std::size_t j = at + w.size();
        if (j >= s.size() || !std::isspace(static_cast<unsigned char>(s[j]))) return std::string_view::npos;
        while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        return j;
    };
    const std::size_t afterSelect = word(i, "select");
    if (afterSelect == std::string_view::npos) return {};
    const std::size_t afterTop = word(afterSelect, "top");
    if (afterTop == std::string_view::npos) return {};
    std::size_t j = afterTop;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    // TOP needs digits followed by a blank, so "TOP (5)" is left as written.
    if (j == afterTop || j >= s.size() || !std::isspace(static_cast<unsigned char>(s[j]))) return {};
    std::string_view rest = s.substr(j);
    // Trailing blanks and semicolons are dropped so that LIMIT ends the statement.
    while (!rest.empty() && (std::isspace(static_cast<unsigned char>(rest.back())) || rest.back() == ';'))
        rest.remove_suffix(1);
    // substr(1) drops the blank after the digits. Example: "SELECT TOP 10 a FROM t;" becomes
    // "SELECT a FROM t\nLIMIT 10".
    return std::string(s.substr(0, afterSelect)) + std::string(rest.substr(1)) + "\nLIMIT " +
           std::string(s.substr(afterTop, j - afterTop));
}

}  // namespace

// Rewrites a shared-notation text for the server. TOP becomes LIMIT, '?' and '?N' become $
// parameters, getdate() becomes the given time as a timestamp literal, REAL becomes float8 and
// char( becomes chr(. Quoted texts and comments pass through unchanged. When sources is given,
// each placeholder gets the next $ number and sources records which argument it takes, so a
// repeated ?N is bound twice; otherwise the $ numbers are the argument numbers themselves.
std::string serverText(std::string_view text, DateTime now, std::vector<std::size_t>* sources, bool* usesClock) {
    if (usesClock) *usesClock = false;
    const std::string limited = topToLimit(text);
    const std::string_view s = limited.empty() ? text : std::string_view(limited);
    std::string out;
    out.reserve(s.size() + 16);
    int positional = 0;
    std::size_t i = 0;
    std::string lastWord;
    auto isName = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || u >= 0x80;
    };
    while (i < s.size()) {
        char c = s[i];
        if (const std::size_t skipped = sql::skipQuotedOrComment(s, i); skipped != i) {
            out.append(s.substr(i, skipped - i));
            i = skipped;
        } else if (c == '?') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
            // '?N' is 1-based and takes argument N-1, while a bare '?' takes the count of
            // placeholders before it. Example: "a = ?2 OR b = ?" gives sources {1, 1} and the text
            // "a = $1 OR b = $2".
            std::size_t source = j > i + 1 ? static_cast<std::size_t>(std::atoll(std::string(s.substr(i + 1, j - i - 1)).c_str())) - 1
                                           : static_cast<std::size_t>(positional);
            ++positional;
            out += '$';
            if (sources) {
                sources->push_back(source);
                out += std::to_string(sources->size());
            } else {
                out += std::to_string(source + 1);
            }
            i = j;
        } else if (isName(c)) {
            std::size_t j = i;
            while (j < s.size() && isName(s[j])) ++j;
            std::string_view word = s.substr(i, j - i);
            // Computed from the previous word before lastWord is overwritten.
            const bool afterAs = toLowerAscii(lastWord) == "as";
            lastWord = std::string(word);
            std::size_t k = j;
            while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
            std::size_t m = k + 1;
            while (m < s.size() && (s[m] == ' ' || s[m] == '\t')) ++m;
            const std::string lower = toLowerAscii(word);
            if (lower == "getdate" && k < s.size() && s[k] == '(' && m < s.size() && s[m] == ')') {
                // The caller's time is inlined as a literal rather than taken from the server's
                // clock. usesClock tells the caller that the text depends on it.
                out += "CAST('" + sqlite::formatDateTime(now) + "' AS timestamp)";
                if (usesClock) *usesClock = true;
                i = m + 1;
            } else if (lower == "real") {
                // REAL is an 8-byte float on SQLite; the server's REAL has 4.
                out += "float8";
                i = j;
            } else if (lower == "char" && k < s.size() && s[k] == '(' && !afterAs) {
                // SQLite's char(code) (a type only after AS).
                out += "chr";
                i = j;
            } else {
                out.append(word);
                i = j;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Registers every ASCII name that has an upper-case letter and does not start with a digit, under
// its lower-case form. emplace keeps the first spelling registered for a name.
void addNameSpellings(std::string_view text) {
    Spellings& sp = spellings();
    std::unique_lock lock(sp.mutex);
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isNameByte(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        bool upper = false, ascii = true;
        while (j < text.size() && isNameByte(text[j])) {
            upper = upper || (text[j] >= 'A' && text[j] <= 'Z');
            ascii = ascii && static_cast<unsigned char>(text[j]) < 0x80;
            ++j;
        }
        if (upper && ascii && !(text[i] >= '0' && text[i] <= '9')) {
            std::string word(text.substr(i, j - i));
            sp.byLower.emplace(toLowerAscii(word), word);
        }
        i = j;
    }
}

const std::string& lastSqlState() { return t_lastSqlState; }

void clearLastSqlState() { t_lastSqlState.clear(); }

// Returns the text unchanged if it already asks for read-only; otherwise it appends Mode=Read
// after a ';'. For a URI this gives ";Mode=Read", the one suffix parseConnectionString accepts
// there.
std::string readOnlyConnectionString(std::string_view text) {
    std::string out(text);
    if (parseConnectionString(text).readOnly) return out;
    if (!out.empty() && out.back() != ';') out += ';';
    return out + "Mode=Read";
}

// 40001 is a serialization failure and 40P01 a deadlock, both conflicts between concurrent
// transactions.
bool isConflict(const std::string& sqlState) { return sqlState == "40001" || sqlState == "40P01"; }

namespace {

// Settings every statement relies on: ISO dates, no notices on stderr. A
// kept statement is planned for the values of each run, as an unprepared
// one is (a plan made once for any value may suit some values badly).
std::string sessionSettings(PGconn* conn) {
    // plan_cache_mode exists from server version 12, which PQserverVersion reports as 120000.
    std::string text = "SET DateStyle = ISO, YMD; SET IntervalStyle = postgres; SET client_min_messages = warning";
    if (PQserverVersion(conn) >= 120000) text += "; SET plan_cache_mode = force_custom_plan";
    return text;
}

}  // namespace

// Connects with the lists from parseConnectionString, and both arrays end in nullptr as
// PQconnectdbParams requires. On failure the message names the host and port, defaulting to
// localhost:5432, and the handle is freed before the throw.
Session::Session(const ConnectOptions& options) : readOnly_(options.readOnly) {
    std::vector<const char*> keys, values;
    for (std::size_t i = 0; i < options.keywords.size(); ++i) {
        keys.push_back(options.keywords[i].c_str());
        values.push_back(options.values[i].c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn_) throw DbError(kDbErrFail, kErrSource, "无法连接数据库服务器: 内存不足。");
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string detail = trim(PQerrorMessage(conn_));
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == ' ')) detail.pop_back();
        const char* h = PQhost(conn_);
        const char* p = PQport(conn_);
        const char* u = PQuser(conn_);
        const char* d = PQdb(conn_);
        std::string where = std::string(h && *h ? h : "localhost") + ":" + (p && *p ? p : "5432");
        std::string msg;
        // Authentication failures and missing databases are told apart only by the text libpq
        // returns.
        if (detail.find("password authentication failed") != std::string::npos ||
            detail.find("no password supplied") != std::string::npos)
            msg = "数据库服务器 " + where + " 拒绝了用户 '" + (u ? u : "") + "' 的登录: 密码错误或未提供 (" + detail + ")";
        else if (detail.find("does not exist") != std::string::npos && detail.find("database") != std::string::npos)
            msg = "数据库服务器 " + where + " 上没有数据库 '" + (d ? d : "") + "' (" + detail + ")";
        else
            msg = "无法连接数据库服务器 " + where + ": " + detail;
        PQfinish(conn_);
        conn_ = nullptr;
        throw DbError(kDbErrFail, kErrSource, msg);
    }
    // The connection is closed here because a constructor that throws never runs the destructor.
    try {
        exec(sessionSettings(conn_));
    } catch (...) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw;
    }
}

Session::~Session() {
    // The server lets go of a connection's statements when it ends.
    statements_.takeAll();
    if (conn_) PQfinish(conn_);
}

// Called when the statement cache lets go of a statement. It queues the name on the session and
// clears it, so the statement is queued only once.
void ServerStatementTraits::release(ServerStatement& s) const {
    if (session && !s.name.empty()) session->releaseStatement(s.name);
    s.name.clear();
}

void Session::releaseStatement(const std::string& name) {
    // Deallocated before the next statement (in a failed transaction: after
    // its end); a connection made anew has none of them.
    if (PQstatus(conn_) == CONNECTION_OK) toDeallocate_.push_back(name);
}

// Sends every queued DEALLOCATE in one round trip, discarding results and errors. A broken
// connection drops the queue, since the server has already freed those statements.
void Session::deallocatePending() {
    if (toDeallocate_.empty()) return;
    if (PQstatus(conn_) != CONNECTION_OK) {
        toDeallocate_.clear();
        return;
    }
    // A failed transaction takes no statement but its end.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE && PQtransactionStatus(conn_) != PQTRANS_INTRANS) return;
    std::string text;
    for (const std::string& name : toDeallocate_) text += "DEALLOCATE " + name + ";";
    toDeallocate_.clear();
    PQclear(PQexec(conn_, text.c_str()));
}

// Takes every cached statement out of the cache and tries to deallocate them all at once.
void Session::dropStatements() {
    for (ServerStatement& s : statements_.takeAll()) releaseStatement(s.name);
    deallocatePending();
}

// Rebuilds a broken connection with PQreset. On success all per-connection state is dropped: the
// timeout, the transaction flag, and the cached and queued statements.
void Session::ensureOpen() {
    if (PQstatus(conn_) == CONNECTION_OK) return;
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string detail = PQerrorMessage(conn_);
        throw DbError(kDbErrFail, kErrSource, "与数据库服务器的连接已断开且无法重新建立: " + trim(detail));
    }
    timeoutSeconds_ = 0;
    inTransaction_ = false;
    // The new connection has none of the old one's statements.
    statements_.takeAll();
    toDeallocate_.clear();
    // lostTransaction_ is cleared around exec so that beforeStatement lets the settings through.
    // It is then restored, so the caller still has to roll back.
    const bool lost = lostTransaction_;
    lostTransaction_ = false;
    exec(sessionSettings(conn_));
    lostTransaction_ = lost;
}

// Always throws. It records the SQLSTATE, frees res, and builds the message from res or, when res
// is null, from the connection.
void Session::fail(PGresult* res) {
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    t_lastSqlState = state ? state : "";
    std::string text = res ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
    if (res) PQclear(res);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // libpq prefixes "ERROR:" and two blanks, eight characters in all.
    if (text.rfind("ERROR:  ", 0) == 0) text = text.substr(8);
    // Where in a server function the error arose is no part of its message.
    if (auto context = text.find("\nCONTEXT:"); context != std::string::npos) text.resize(context);
    // 57014 is query_canceled, which statement_timeout raises.
    if (t_lastSqlState == "57014") throw DbError(kDbErrTimeout, kErrSource, "查询超时已过期。");
    // A broken connection, SQLSTATE class 08 (connection exception) or 57P (operator intervention)
    // counts as connection-level and throws kDbErrFail. Any other failure throws kDbErrCommand.
    bool connectionLevel = PQstatus(conn_) != CONNECTION_OK || t_lastSqlState.rfind("08", 0) == 0 ||
                           t_lastSqlState.rfind("57P", 0) == 0;
    if (connectionLevel && text.empty()) text = "与数据库服务器的连接已断开。";
    // An open transaction is rolled back by the server when the connection drops. lostTransaction_
    // then makes beforeStatement refuse everything except a rollback.
    if (connectionLevel && PQstatus(conn_) != CONNECTION_OK && inTransaction_) {
        inTransaction_ = false;
        lostTransaction_ = true;
        text += " 连接断开时未提交的事务已由服务器全部撤销。";
    }
    throw DbError(connectionLevel ? kDbErrFail : kDbErrCommand, kErrSource, text);
}

void Session::setTimeout(int seconds) {
    // A lost transaction is ended first; the timeout follows with the next statement.
    if (seconds == timeoutSeconds_ || lostTransaction_) return;
    // statement_timeout is in milliseconds, and 0 removes the limit. Example: 30 seconds sends
    // 30000.
    exec("SET statement_timeout = " + std::to_string(seconds * 1000LL));
    // Recorded only after exec succeeds. A failed exec throws, so the next call tries again.
    timeoutSeconds_ = seconds;
}

namespace {

// The first word of a statement, in upper case.
std::string leadingWord(std::string_view sql) {
    // Reads letters only, so "ROLLBACK;" gives ROLLBACK.
    std::size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word;
}

}  // namespace

// Runs before each statement. It reopens a broken connection, flushes queued deallocations and
// handles a lost transaction. It returns true only for a ROLLBACK or ABORT, which is skipped
// because the server has already rolled back.
bool Session::beforeStatement(std::string_view sql) {
    if (PQstatus(conn_) != CONNECTION_OK) ensureOpen();
    if (!toDeallocate_.empty()) deallocatePending();
    if (!lostTransaction_) return false;
    const std::string word = leadingWord(sql);
    if (word == "ROLLBACK" || word == "ABORT") {
        lostTransaction_ = false;
        return true;
    }
    // A COMMIT after a lost transaction clears the state and throws, so the caller learns that
    // nothing was committed.
    if (word == "COMMIT" || word == "END") {
        lostTransaction_ = false;
        throw DbError(kDbErrCommand, kErrSource, "事务因与数据库服务器的连接断开已被撤销, 没有提交任何更改。");
    }
    throw DbError(kDbErrFail, kErrSource,
                  "与数据库服务器的连接曾断开, 当时的事务已被撤销: 请先回滚该事务再继续。");
}

// Runs a text without parameters through PQexec, which accepts several ';'-separated statements as
// sessionSettings sends them.
void Session::exec(std::string_view sql) {
    if (beforeStatement(sql)) return;
    t_lastSqlState.clear();
    PGresult* res = PQexec(conn_, std::string(sql).c_str());
    // A null result counts as failure, and fail then reads the connection's message.
    ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) fail(res);
    PQclear(res);
    afterStatement();
}

// Asks libpq rather than inTransaction_, and a command still running counts as being inside a
// transaction.
bool Session::inTransaction() const {
    PGTransactionStatusType t = PQtransactionStatus(conn_);
    return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

namespace {

// Values in the form the server reads them (text, blobs as binary bytea).
struct BoundValues {
    std::vector<std::string> texts;
    std::vector<Bytes> blobs;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    std::vector<Oid> oids;

    BoundValues(const std::vector<Value>& args, const std::vector<FieldType>& types);
};

// Builds the parallel arrays that PQexecParams takes. texts and blobs own the bytes that values
// points into, so the object must outlive the call it feeds.
BoundValues::BoundValues(const std::vector<Value>& args, const std::vector<FieldType>& types) {
    const std::size_t n = args.size();
    texts.resize(n);
    blobs.resize(n);
    values.assign(n, nullptr);
    lengths.assign(n, 0);
    formats.assign(n, 0);
    oids.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const FieldType type = k < types.size() ? types[k] : FieldType::Unknown;
        // An argument with a declared type is converted to it first; arguments beyond the types
        // given stay as they are.
        Value w = type == FieldType::Unknown ? args[k] : args[k].convertTo(type);
        switch (w.kind()) {
            // values[k] stays nullptr, which libpq sends as SQL NULL.
            case Value::Kind::Null: continue;
            // Booleans go as "1" or "0", which the server's boolean input accepts.
            case Value::Kind::Bool: texts[k] = w.asBool() ? "1" : "0"; break;
            case Value::Kind::Int: texts[k] = std::to_string(w.asInt()); break;
            case Value::Kind::Double: texts[k] = formatDouble(w.asDouble()); break;
            case Value::Kind::Currency: {
                Currency c = w.asCurrency();
                // The amount is checked against the range it can be stored in before it is sent.
                if (!c.storable())
                    throw Error("金额 " + c.format(4) + " 超出范围: 金额的绝对值必须小于 100000000000。");
                texts[k] = c.format(4);
                break;
            }
            case Value::Kind::DateTime: texts[k] = sqlite::formatDateTime(w.asDateTime()); break;
            case Value::Kind::Text: texts[k] = w.text(); break;
            case Value::Kind::Bytes:
                blobs[k] = w.asBytes();
                values[k] = reinterpret_cast<const char*>(blobs[k].data());
                lengths[k] = static_cast<int>(blobs[k].size());
                // Blobs go in binary format with the bytea type. Other values go as text with type
                // 0, so the server infers their type.
                formats[k] = 1;
                oids[k] = kBytea;
                // An empty blob has no data pointer, and "" keeps it from being sent as NULL.
                if (!values[k]) values[k] = "";
                continue;
        }
        values[k] = texts[k].c_str();
        lengths[k] = static_cast<int>(texts[k].size());
    }
}

}  // namespace

// Prepares the text under a fresh name "ks_p" plus a counter, letting the server infer parameter
// types. The caller keeps the name and frees it with deallocate.
std::string Session::prepare(std::string_view sql) {
    t_lastSqlState.clear();
    std::string name = "ks_p" + std::to_string(++prepared_);
    PGresult* res = PQprepare(conn_, name.c_str(), std::string(sql).c_str(), 0, nullptr);
    if (!res || PQresultStatus(res) != PGRES_COMMAND_OK) fail(res);
    PQclear(res);
    return name;
}

// Errors are ignored, and nothing is sent on a broken connection.
void Session::deallocate(const std::string& name) {
    if (PQstatus(conn_) != CONNECTION_OK) return;
    PGresult* res = PQexec(conn_, ("DEALLOCATE " + name).c_str());
    PQclear(res);
}

// Runs a statement from prepare with untyped arguments. It returns PQcmdTuples as a count, which
// is 0 when the text is empty.
long long Session::runPrepared(const std::string& name, const std::vector<Value>& args) {
    t_lastSqlState.clear();
    BoundValues b(args, {});
    PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(args.size()), b.values.data(),
                                   b.lengths.data(), b.formats.data(), 0);
    ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(res);
    const char* t = PQcmdTuples(res);
    const long long changed = t && *t ? std::atoll(t) : 0;
    PQclear(res);
    afterStatement();
    return changed;
}

namespace {

// SQLSTATE 0A000 with this text: a kept SELECT * whose table's columns were
// changed by another connection since it was prepared.
bool isStalePlan(const PGresult* res) {
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char* text = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return state && std::strcmp(state, "0A000") == 0 && text && std::strstr(text, "cached plan must not change");
}

bool failed(const PGresult* res) {
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY;
}

}  // namespace

// Runs one statement with bound arguments and returns its rows. With keep, a cached statement is
// reused, a key seen once before is prepared now, and a first sighting is only remembered, so
// texts run once are never prepared.
RowSet Session::run(std::string_view sql, const std::vector<Value>& args, const std::vector<FieldType>& types,
                    long long* rowsAffected, int timeoutSeconds, Keep keep) {
    if (beforeStatement(sql)) return {};
    t_lastSqlState.clear();
    if (timeoutSeconds >= 0) setTimeout(timeoutSeconds);
    const int n = static_cast<int>(args.size());
    BoundValues b(args, types);
    const std::string text(sql);
    ServerStatement kept;
    std::string key;
    if (keep != Keep::No) {
        key = StatementCacheOf<ServerStatementTraits>::keyOf(sql, keep == Keep::OutsideText);
        // A blob parameter is typed when the statement is prepared.
        if (std::any_of(b.oids.begin(), b.oids.end(), [](Oid o) { return o != 0; })) {
            // '\0' separates the text from the marks, and each argument adds 'b' for bytea or '-'.
            // The same text with and without blobs therefore gets separate statements.
            key += '\0';
            for (Oid o : b.oids) key += o ? 'b' : '-';
        }
        kept = statements_.take(key);
        const std::size_t digest = std::hash<std::string>{}(key);
        // seenOnce_ keeps only hashes and is cleared at 1024 entries to bound its size.
        if (kept.name.empty() && seenOnce_.erase(digest)) {
            std::string name = "ks_s" + std::to_string(++kept_);
            // Parameter types come from b.oids: bytea for blobs and 0, inferred, for the rest.
            PGresult* prepared = PQprepare(conn_, name.c_str(), text.c_str(), n, b.oids.data());
            if (!prepared || PQresultStatus(prepared) != PGRES_COMMAND_OK) fail(prepared);
            PQclear(prepared);
            kept.name = std::move(name);
        } else if (kept.name.empty()) {
            if (seenOnce_.size() >= 1024) seenOnce_.clear();
            seenOnce_.insert(digest);
        }
    }
    // Taken before the run, because a rerun is allowed only when no transaction was open.
    const bool wasIdle = PQtransactionStatus(conn_) == PQTRANS_IDLE;
    auto unprepared = [&] {
        return PQexecParams(conn_, text.c_str(), n, b.oids.data(), b.values.data(), b.lengths.data(),
                            b.formats.data(), 0);
    };
    PGresult* res = kept.name.empty() ? unprepared()
                                      : PQexecPrepared(conn_, kept.name.c_str(), n, b.values.data(), b.lengths.data(),
                                                       b.formats.data(), 0);
    if (!kept.name.empty() && failed(res)) {
        // A failed statement is not kept; one whose table changed since is
        // run again as it is now when nothing of a transaction was lost.
        kept.failed = true;
        statements_.give(std::move(key), std::move(kept));
        if (wasIdle && isStalePlan(res) && PQtransactionStatus(conn_) == PQTRANS_IDLE) {
            PQclear(res);
            res = unprepared();
        }
    } else if (!kept.name.empty()) {
        statements_.give(std::move(key), std::move(kept));
    }
    ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    // fail throws, so past this point res holds a successful result.
    if (failed(res)) fail(res);
    RowSet out;
    if (st == PGRES_TUPLES_OK) {
        const int columns = PQnfields(res);
        for (int c = 0; c < columns; ++c) {
            out.fields.push_back(fieldOf(res, c));
            // Column names come back lower-case. restoreCase gives them the spelling used in the
            // text, or else the registered one.
            restoreCase(out.fields.back().name, sql);
        }
        const int rows = PQntuples(res);
        out.rows.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<Value> row;
            row.reserve(static_cast<std::size_t>(columns));
            // Each cell is converted with the FieldType that fieldOf chose for its column.
            for (int c = 0; c < columns; ++c) row.push_back(valueOf(res, r, c, out.fields[static_cast<std::size_t>(c)].type));
            out.rows.push_back(std::move(row));
        }
    }
    if (rowsAffected) {
        const char* t = PQcmdTuples(res);
        // Rows a statement changed (also with RETURNING), never rows selected.
        const std::string status = PQcmdStatus(res);
        // PQcmdTuples also counts the rows of a SELECT, so only the INSERT, UPDATE, DELETE and
        // MERGE status tags are counted.
        const bool changes = status.rfind("INSERT", 0) == 0 || status.rfind("UPDATE", 0) == 0 ||
                             status.rfind("DELETE", 0) == 0 || status.rfind("MERGE", 0) == 0;
        *rowsAffected = (t && *t && changes) ? std::atoll(t) : 0;
    }
    PQclear(res);
    afterStatement();
    return out;
}

}  // namespace ks::pg
