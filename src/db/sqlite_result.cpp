/*
 * Bridges SQLite statements to the Value and FieldDef types. It binds Values to parameters, maps
 * declared column types to FieldType, reads each column back as a Value shaped by that type, and
 * turns engine result codes into DbError. prepareCached first asks the session's StatementCache
 * for the text's key. On a miss it prepares the statement and passes the cache and key along only
 * when the text holds exactly one statement. StatementResult steps once in its constructor to
 * learn the row shape; next() then reports that first row before stepping further, and value()
 * reads the current row through columnValue.
 */
#include "db/sqlite_result.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/connection.h"
#include "db/sql_text.h"

namespace ks::sqlite {

namespace {

// Kept per thread so that lastNative reports the extended code from the last DbError raised by
// execRaw or throwEngine on the calling thread.
thread_local int t_lastNative = 0;

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

bool parseInt64(std::string_view s, std::int64_t& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // Only spaces are trimmed. from_chars rejects a leading '+', so it is dropped first, and the
    // final empty check rejects a blank text or a lone '+'.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool parseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // Any byte left after the number fails the parse.
    return end && *end == '\0';
}

bool parseTimeOnly(std::string_view s, DateTime& out) {
    int h = 0, m = 0, sec = 0, ms = 0;
    std::string t(s);
    // Accepts 'H:M', 'H:M:S' and 'H:M:S.F', with missing fields left at 0. Example: '13:05' gives
    // (13*60+5)*60*1000 = 47100000 ms.
    int n = std::sscanf(t.c_str(), "%d:%d:%d.%d", &h, &m, &sec, &ms);
    if (n < 2 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59 || ms < 0 || ms > 999) return false;
    out = DateTime::fromMs(((h * 60 + m) * 60 + sec) * 1000LL + ms);
    return true;
}

Value natural(sqlite3_stmt* st, int i, int ct) {
    switch (ct) {
        // The storage class alone decides the Value kind; NULL and any unlisted class give the
        // default Value.
        case SQLITE_INTEGER: return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(st, i));
        case SQLITE_BLOB: {
            auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
            int n = sqlite3_column_bytes(st, i);
            return Value(Bytes(p, p + n));
        }
        case SQLITE_TEXT: {
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return Value(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
        }
        default: return {};
    }
}

std::string columnText(sqlite3_stmt* st, int i) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    // A null pointer from SQLite becomes an empty string instead of being passed to the string
    // constructor.
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
}

}  // namespace

std::string formatDateTime(DateTime d) {
    std::string text = d.toDateTimeText();
    // Milliseconds are appended only when non-zero: 7 ms adds '.007'.
    std::int64_t ms = d.timeOfDayMs() % 1000;
    if (ms != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms));
        text += buf;
    }
    return text;
}

void bindValue(sqlite3_stmt* st, int index, const Value& v, FieldType type) {
    // With a known field type the value is converted to that type first; with Unknown it is bound
    // as it is.
    Value converted = type == FieldType::Unknown ? v : v.convertTo(type);
    const Value& w = type == FieldType::Unknown ? v : converted;
    int rc = SQLITE_OK;
    switch (w.kind()) {
        case Value::Kind::Null: rc = sqlite3_bind_null(st, index); break;
        case Value::Kind::Bool: rc = sqlite3_bind_int(st, index, w.asBool() ? 1 : 0); break;
        case Value::Kind::Int: rc = sqlite3_bind_int64(st, index, w.asInt()); break;
        case Value::Kind::Double: rc = sqlite3_bind_double(st, index, w.asDouble()); break;
        case Value::Kind::Currency: {
            Currency c = w.asCurrency();
            if (!c.storable())
                throw Error("金额 " + c.format(4) + " 超出范围: 金额的绝对值必须小于 100000000000。");
            // An amount that is a whole multiple of kScale binds as an integer, and any other
            // amount binds as a double.
            if (c.raw() % Currency::kScale == 0) rc = sqlite3_bind_int64(st, index, c.units());
            else rc = sqlite3_bind_double(st, index, c.toDouble());
            break;
        }
        case Value::Kind::DateTime: {
            std::string t = formatDateTime(w.asDateTime());
            // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because t is destroyed
            // at the end of this block.
            rc = sqlite3_bind_text(st, index, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case Value::Kind::Text:
            rc = sqlite3_bind_text(st, index, w.text().data(), static_cast<int>(w.text().size()), SQLITE_TRANSIENT);
            break;
        case Value::Kind::Bytes: {
            const Bytes& b = w.asBytes();
            // An empty byte string binds as a zero-length blob, so it is stored as an empty blob
            // rather than NULL.
            rc = b.empty() ? sqlite3_bind_zeroblob(st, index, 0)
                           : sqlite3_bind_blob(st, index, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    if (rc != SQLITE_OK) throw Error(sqlite3_errstr(rc));
}

void execRaw(sqlite3* db, const char* sql) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        std::string text = msg ? msg : sqlite3_errstr(rc);
        // msg is freed before the throw; text already holds its own copy.
        sqlite3_free(msg);
        t_lastNative = sqlite3_extended_errcode(db);
        // The primary code is the low byte of the result. I/O, corruption, not-a-database and
        // cannot-open errors are classed as connection failures, and everything else as command
        // errors.
        int primary = rc & 0xff;
        bool connectionLevel = primary == SQLITE_IOERR || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ||
                               primary == SQLITE_CANTOPEN;
        throw DbError(connectionLevel ? kDbErrFail : kDbErrCommand, kDbErrSource, text);
    }
}

void throwEngine(SessionBase& s, int rc) {
    t_lastNative = sqlite3_extended_errcode(s.db);
    int primary = rc & 0xff;
    // An interrupt counts as a timeout only when the session's timedOut flag is set; any other
    // interrupt becomes a command error.
    if (primary == SQLITE_INTERRUPT && s.timedOut) throw DbError(kDbErrTimeout, kDbErrSource, "查询超时已过期。");
    bool connectionLevel = primary == SQLITE_IOERR || primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ||
                           primary == SQLITE_CANTOPEN;
    throw DbError(connectionLevel ? kDbErrFail : kDbErrCommand, kDbErrSource, sqlite3_errmsg(s.db));
}

int lastNative() { return t_lastNative; }

void stepToEnd(SessionBase& s, sqlite3_stmt* st) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    // Every row is discarded; any final result other than DONE becomes a DbError.
    if (rc != SQLITE_DONE) throwEngine(s, rc);
}

FieldDef fieldFromDeclared(std::string name, const char* declared) {
    FieldDef f(std::move(name), FieldType::Unknown);
    if (!declared || !*declared) return f;
    std::string d = upper(declared);
    // The part before '(' with trailing spaces removed is matched against the lists below.
    // Example: 'NVARCHAR(50)' gives WideString with size 50, and 'DECIMAL(18,6)' gives scale 6.
    std::string base = d.substr(0, d.find('('));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    int size = 0, scale = -1;
    bool max = false;
    if (auto open = d.find('('); open != std::string::npos) {
        std::string inner = d.substr(open + 1);
        // '(MAX)' makes the character types Memo or WideMemo instead of giving them a size.
        if (inner.rfind("MAX", 0) == 0) max = true;
        else {
            size = std::atoi(inner.c_str());
            if (auto comma = inner.find(','); comma != std::string::npos) scale = std::atoi(inner.c_str() + comma + 1);
        }
    }
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == n) return true;
        return false;
    };
    if (is({"INT", "INTEGER", "MEDIUMINT"})) f.type = FieldType::Integer;
    else if (is({"BIGINT", "INT8", "UNSIGNED BIG INT"})) f.type = FieldType::LargeInt;
    else if (is({"SMALLINT", "INT2"})) f.type = FieldType::SmallInt;
    else if (is({"TINYINT"})) f.type = FieldType::Word;
    else if (is({"BIT", "BOOLEAN", "BOOL"})) f.type = FieldType::Boolean;
    else if (is({"MONEY", "SMALLMONEY", "CURRENCY"})) f.type = FieldType::Currency;
    else if (is({"DECIMAL", "NUMERIC"})) f.type = scale > 4 ? FieldType::Float : FieldType::BCD;
    else if (is({"FLOAT", "REAL", "DOUBLE", "DOUBLE PRECISION"})) f.type = FieldType::Float;
    else if (is({"DATETIME", "SMALLDATETIME", "DATETIME2", "TIMESTAMP"})) f.type = FieldType::DateTime;
    else if (is({"DATE"})) f.type = FieldType::Date;
    else if (is({"TIME"})) f.type = FieldType::Time;
    else if (is({"CHAR", "VARCHAR", "CHARACTER", "VARYING CHARACTER"})) {
        f.type = max ? FieldType::Memo : FieldType::String;
        f.size = size;
    } else if (is({"NCHAR", "NVARCHAR", "NATIVE CHARACTER"})) {
        f.type = max ? FieldType::WideMemo : FieldType::WideString;
        f.size = size;
    } else if (is({"TEXT", "CLOB"})) f.type = FieldType::Memo;
    else if (is({"NTEXT"})) f.type = FieldType::WideMemo;
    else if (is({"BLOB", "VARBINARY", "BINARY"})) f.type = FieldType::Blob;
    else if (is({"IMAGE"})) f.type = FieldType::Graphic;
    else if (is({"UNIQUEIDENTIFIER"})) {
        f.type = FieldType::String;
        f.size = 38;
    } else if (d.find("INT") != std::string::npos) f.type = FieldType::LargeInt;
    else if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos || d.find("TEXT") != std::string::npos)
        f.type = FieldType::String;
    else if (d.find("BLOB") != std::string::npos) f.type = FieldType::Blob;
    else if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos || d.find("DOUB") != std::string::npos)
        f.type = FieldType::Float;
    return f;
}

Value columnValue(sqlite3_stmt* st, int i, FieldType t) {
    int ct = sqlite3_column_type(st, i);
    // SQL NULL gives the default Value whatever the field type.
    if (ct == SQLITE_NULL) return {};
    switch (t) {
        case FieldType::String:
        case FieldType::WideString:
        case FieldType::Memo:
        case FieldType::WideMemo:
            // A blob stored in a text column is kept as bytes rather than read as text.
            if (ct == SQLITE_BLOB) return natural(st, i, ct);
            return Value(columnText(st, i));
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::LargeInt: {
            if (ct == SQLITE_INTEGER) return Value(static_cast<long long>(sqlite3_column_int64(st, i)));
            if (ct == SQLITE_FLOAT) {
                double d = sqlite3_column_double(st, i);
                // A float with no fractional part becomes an integer, so 3.0 gives 3 while 3.5
                // stays a double.
                if (d == static_cast<double>(static_cast<long long>(d))) return Value(static_cast<long long>(d));
                return Value(d);
            }
            std::int64_t v;
            if (ct == SQLITE_TEXT && parseInt64(columnText(st, i), v)) return Value(static_cast<long long>(v));
            return natural(st, i, ct);
        }
        case FieldType::Float: {
            if (ct == SQLITE_INTEGER || ct == SQLITE_FLOAT) return Value(sqlite3_column_double(st, i));
            double d;
            if (ct == SQLITE_TEXT && parseDouble(columnText(st, i), d)) return Value(d);
            return natural(st, i, ct);
        }
        case FieldType::Currency:
        case FieldType::BCD: {
            if (ct == SQLITE_INTEGER) return Value(Currency::fromUnits(sqlite3_column_int64(st, i)));
            if (ct == SQLITE_FLOAT) {
                double d = sqlite3_column_double(st, i);
                // Values outside ±9e14, and NaN, are returned as plain doubles.
                if (!(d > -9e14 && d < 9e14)) return Value(d);
                // An amount stored with at most four decimals reads back exactly
                // from its nearest 1/10000; anything else takes the general way.
                const double scaled = std::nearbyint(d * 10000.0);
                // Example: 12.34 scales to 123400, which divides back to exactly 12.34, so it
                // becomes raw 123400. By contrast, 0.12345 rounds to 1234, fails the check and
                // goes through fromDouble.
                if (scaled / 10000.0 == d) return Value(Currency::fromRaw(static_cast<std::int64_t>(scaled)));
                return Value(Currency::fromDouble(d));
            }
            Currency c;
            if (ct == SQLITE_TEXT && Currency::tryParse(columnText(st, i), c)) return Value(c);
            return natural(st, i, ct);
        }
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: {
            if (ct != SQLITE_TEXT) return natural(st, i, ct);
            std::string text = columnText(st, i);
            DateTime d;
            if (DateTime::tryParse(text, d)) {
                // A Date field keeps only the date part; text that parses as neither a date nor a
                // time is returned as text.
                if (t == FieldType::Date) d = d.date();
                return Value(d);
            }
            // Time-only text such as '08:30' is tried only for Time fields, and only after the
            // full parse fails.
            if (t == FieldType::Time && parseTimeOnly(text, d)) return Value(d);
            return Value(std::move(text));
        }
        case FieldType::Boolean: {
            if (ct == SQLITE_INTEGER) return Value(sqlite3_column_int64(st, i) != 0);
            if (ct == SQLITE_FLOAT) return Value(sqlite3_column_double(st, i) != 0);
            if (ct == SQLITE_TEXT) {
                std::string u = upper(columnText(st, i));
                // '-1' also counts as true; any other text falls back to its natural value.
                if (u == "1" || u == "-1" || u == "TRUE") return Value(true);
                if (u == "0" || u == "FALSE") return Value(false);
            }
            return natural(st, i, ct);
        }
        case FieldType::Blob:
        case FieldType::Graphic: {
            // Every storage class is read as bytes here, whatever was stored.
            auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, i));
            int n = sqlite3_column_bytes(st, i);
            return Value(Bytes(p, p + n));
        }
        case FieldType::Unknown: break;
    }
    return natural(st, i, ct);
}

Statement prepareCached(SessionBase& s, std::string_view sql, std::string_view* tail) {
    // The cache key is built from the SQL together with the session's origin.outsideText.
    std::string key = StatementCache::keyOf(sql, s.origin.outsideText);
    if (sqlite3_stmt* kept = s.statements.take(key)) {
        // Only single-statement texts are ever stored under a key, so a cache hit leaves no tail.
        if (tail) *tail = {};
        return Statement(kept, s.statements, std::move(key));
    }
    sqlite3_stmt* st = nullptr;
    const char* rest = nullptr;
    int rc = sqlite3_prepare_v3(s.db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, &rest);
    if (rc != SQLITE_OK) throwEngine(s, rc);
    // rest points into sql's buffer just past the first statement; after is the remainder still to
    // run.
    const std::string_view after(rest, static_cast<std::size_t>(sql.data() + sql.size() - rest));
    if (tail) *tail = after;
    // Only a text of exactly one statement is kept: a kept one answers for the whole text.
    if (!st || !sql::isBlank(after)) return Statement(st);
    return Statement(st, s.statements, std::move(key));
}

StatementResult::StatementResult(std::shared_ptr<SessionBase> session, Statement st)
    : session_(std::move(session)), st_(std::move(st)) {
    sqlite3_stmt* s = st_.get();
    // The columns are read after the first step: a statement prepared before
    // the schema changed is prepared again by that step, and "*" may then
    // stand for other columns.
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throwEngine(*session_, rc);
    hasRow_ = rc == SQLITE_ROW;
    int n = sqlite3_column_count(s);
    fields_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(s, i);
        fields_.push_back(fieldFromDeclared(name ? name : "", sqlite3_column_decltype(s, i)));
    }
    for (int i = 0; i < n; ++i) {
        FieldDef& f = fields_[static_cast<std::size_t>(i)];
        if (f.type != FieldType::Unknown) continue;
        // Columns with no recognised declared type take their type from the first row's storage
        // class; with no row, or a NULL value, they become String. Example: SELECT 1+1 gives
        // LargeInt.
        switch (hasRow_ ? sqlite3_column_type(s, i) : SQLITE_NULL) {
            case SQLITE_INTEGER: f.type = FieldType::LargeInt; break;
            case SQLITE_FLOAT: f.type = FieldType::Float; break;
            case SQLITE_BLOB: f.type = FieldType::Blob; break;
            default: f.type = FieldType::String; break;
        }
    }
    // With no row the statement is released at once; next() and value() touch st_ only while
    // hasRow_ is true.
    if (!hasRow_) st_.reset();
}

bool StatementResult::next() {
    if (!started_) {
        started_ = true;
        // The first call only reports the row already stepped in the constructor.
        return hasRow_;
    }
    if (!hasRow_) return false;
    int rc = sqlite3_step(st_.get());
    if (rc == SQLITE_ROW) return true;
    hasRow_ = false;
    // hasRow_ is cleared before the throw, so later calls return false without stepping again.
    if (rc != SQLITE_DONE) throwEngine(*session_, rc);
    st_.reset();
    return false;
}

Value StatementResult::value(std::size_t column) const {
    // After the last row, or past the column count, the default Value comes back.
    if (!hasRow_ || column >= fields_.size()) return {};
    return columnValue(st_.get(), static_cast<int>(column), fields_[column].type);
}

}  // namespace ks::sqlite
