/*
 * Adapts SQL to the engine behind a connection. On PostgreSQL it gives server forms: FOR UPDATE,
 * plain BEGIN, keys from each column's sequence and catalog reads from information_schema. On
 * SQLite it gives BEGIN IMMEDIATE, MAX+1 keys and reads from sqlite_master. schemaText rewrites a
 * SQLite schema script for the server word by word, leaving quoted text and comments as they are.
 * nextKey and nextKeys hand out keys. keyTaken and syncKeySequences move sequences forward past
 * keys written explicitly, so later nextval calls do not return numbers already in use.
 */
#include "db/dialect.h"

#include <algorithm>
#include <cctype>

#include "base/text_codec.h"
#include "db/sql_text.h"

namespace ks::db {

namespace {

bool server(const Connection& conn) { return conn.engine() == Engine::PostgreSQL; }

// Bytes from 0x80 up count as word bytes, so a UTF-8 identifier is kept as one word.
bool isWordByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

// The next word at or after i, skipping blanks only; "" when something else comes.
std::string_view wordAt(std::string_view s, std::size_t i, std::size_t& end) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    // When the next non-blank byte is not a word byte, the result is empty and end points at that
    // byte.
    std::size_t j = i;
    while (j < s.size() && isWordByte(s[j])) ++j;
    end = j;
    return s.substr(i, j - i);
}

}  // namespace

const char* forUpdate(const Connection& conn) { return server(conn) ? " FOR UPDATE" : ""; }

const char* beginWrite(const Connection& conn) { return server(conn) ? "BEGIN" : "BEGIN IMMEDIATE"; }

const char* variantTag(Engine engine) { return engine == Engine::PostgreSQL ? "pg" : "sqlite"; }

// On the server, table and column are lowered before pg_get_serial_sequence looks up the column's
// sequence. On SQLite the key is the largest value plus one, which is 1 on an empty table.
std::int64_t nextKey(Connection& conn, std::string_view table, std::string_view column) {
    if (server(conn))
        return conn.scalar("SELECT nextval(pg_get_serial_sequence(?, ?))",
                           {toLowerAscii(table), toLowerAscii(column)})
            .asInt();
    return conn
        .scalar("SELECT COALESCE(MAX(" + std::string(column) + "), 0) + 1 FROM " + std::string(table))
        .asInt();
}

std::vector<std::int64_t> nextKeys(Connection& conn, std::string_view table, std::string_view column,
                                   std::size_t count) {
    std::vector<std::int64_t> keys;
    if (count == 0) return keys;
    keys.reserve(count);
    // nextval over generate_series draws count numbers in one round trip; the sort returns them in
    // ascending order.
    if (server(conn)) {
        const RowSet r = conn.select("SELECT nextval(pg_get_serial_sequence(?, ?)) FROM generate_series(1, ?)",
                                     {toLowerAscii(table), toLowerAscii(column), static_cast<std::int64_t>(count)});
        for (const auto& row : r.rows) keys.push_back(row[0].asInt());
        std::sort(keys.begin(), keys.end());
    } else {
        // SQLite keys are consecutive from MAX+1: with a largest value of 7 and count 3 they are
        // 8, 9 and 10.
        const std::int64_t first = nextKey(conn, table, column);
        for (std::size_t k = 0; k < count; ++k) keys.push_back(first + static_cast<std::int64_t>(k));
    }
    return keys;
}

// The sequence only moves forward. If its last value is 10, key 12 sets it to 12, so the next
// nextval gives 13; key 5 leaves it as it is. SQLite needs nothing here, because MAX+1 already
// counts the row.
void keyTaken(Connection& conn, std::string_view table, std::string_view column, std::int64_t key) {
    if (!server(conn)) return;
    conn.select("SELECT setval(s, ?) FROM (SELECT pg_get_serial_sequence(?, ?)::regclass AS s) x"
                " WHERE ? > COALESCE(pg_sequence_last_value(s), 0)",
                {Value(key), Value(toLowerAscii(table)), Value(toLowerAscii(column)), Value(key)});
}

// Raises the sequence of each identity column in the current schema to that column's largest
// value. It is meant for after a bulk load that wrote explicit keys.
void syncKeySequences(Connection& conn) {
    if (!server(conn)) return;
    RowSet columns = conn.select(
        "SELECT table_name, column_name FROM information_schema.columns"
        " WHERE table_schema = current_schema() AND is_identity = 'YES' ORDER BY 1");
    for (const auto& row : columns.rows) {
        const std::string table = row[0].asString(), column = row[1].asString();
        // Never backwards: numbers handed out and rolled back stay unused.
        conn.select("SELECT setval(s, m) FROM (SELECT pg_get_serial_sequence(?, ?)::regclass AS s,"
                    " (SELECT MAX(\"" + column + "\") FROM \"" + table + "\") AS m) x"
                    " WHERE m IS NOT NULL AND m > COALESCE(pg_sequence_last_value(s), 0)",
                    {table, column});
    }
}

// Returns names sorted by name. On SQLite the ESCAPE makes '_' literal, so only names starting
// with "sqlite_" are left out.
std::vector<std::string> tableNames(Connection& conn, bool withViews) {
    RowSet rows = server(conn)
        ? conn.select(std::string("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                  "current_schema() AND table_type IN ('BASE TABLE'") +
                      (withViews ? ", 'VIEW'" : "") + ") ORDER BY 1")
        : conn.select(std::string("SELECT name FROM sqlite_master WHERE type IN ('table'") +
                      (withViews ? ", 'view'" : "") + ") AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY 1");
    std::vector<std::string> out;
    for (const auto& r : rows.rows) out.push_back(r[0].asString());
    return out;
}

// Compares without regard to ASCII case, across both tables and views.
bool tableExists(Connection& conn, std::string_view name) {
    const std::string want = toLowerAscii(name);
    for (const std::string& t : tableNames(conn, true))
        if (toLowerAscii(t) == want) return true;
    return false;
}

// On SQLite the text is returned unchanged. The reserve leaves some room for the longer server
// type names.
std::string schemaText(Engine engine, std::string_view s) {
    if (engine != Engine::PostgreSQL) return std::string(s);
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // A quoted string or comment is copied verbatim, so words inside it are never rewritten.
        if (const std::size_t skipped = sql::skipQuotedOrComment(s, i); skipped != i) {
            out.append(s.substr(i, skipped - i));
            i = skipped;
        } else if (isWordByte(c)) {
            std::size_t j = i;
            while (j < s.size() && isWordByte(s[j])) ++j;
            const std::string word = toLowerAscii(s.substr(i, j - i));
            std::size_t e1 = 0, e2 = 0;
            if (word == "money") {
                out += "NUMERIC(19,4)";
            } else if (word == "datetime") {
                out += "TIMESTAMP(3)";
            } else if (word == "real") {
                out += "DOUBLE PRECISION";
            } else if (word == "autoincrement") {
                // an identity never hands out a number twice anyway
            } else if (word == "collate" && toLowerAscii(wordAt(s, j, e1)) == "nocase") {
                // The server compares case-sensitively; callers that must not
                // say so (lower() on both sides).
                j = e1;
            } else if (word == "virtual") {
                // A generated column's VIRTUAL becomes STORED.
                out += "STORED";
            } else if (word == "references") {
                // REFERENCES T(C) DEFERRABLE: a transaction may write a row
                // before the row it refers to, as on SQLite with deferred keys.
                std::string_view table = wordAt(s, j, e1);
                // The blanks and one parenthesised column list after the table name are consumed
                // up to the first ')'.
                std::size_t k = e1;
                while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
                if (!table.empty() && k < s.size() && s[k] == '(') {
                    std::size_t close = s.find(')', k);
                    if (close != std::string_view::npos) e1 = close + 1;
                }
                // The attribute follows the referential actions.
                for (;;) {
                    std::size_t a = 0, b = 0, c = 0;
                    if (toLowerAscii(wordAt(s, e1, a)) != "on") break;
                    const std::string event = toLowerAscii(wordAt(s, a, b));
                    if (event != "delete" && event != "update") break;
                    const std::string action = toLowerAscii(wordAt(s, b, c));
                    // NO ACTION and SET NULL/DEFAULT take two words, CASCADE and RESTRICT one. For
                    // example, "REFERENCES T(C) ON DELETE SET NULL" is copied through NULL, then
                    // DEFERRABLE is appended.
                    if (action == "no" || action == "set") wordAt(s, c, c);
                    e1 = c;
                }
                out.append(s.substr(i, e1 - i));
                out += " DEFERRABLE";
                j = e1;
            } else if (word == "integer" && toLowerAscii(wordAt(s, j, e1)) == "primary" &&
                       toLowerAscii(wordAt(s, e1, e2)) == "key") {
                // BY DEFAULT still accepts explicitly written keys, which is why keyTaken and
                // syncKeySequences exist.
                out += "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
                j = e2;
            } else {
                out.append(s.substr(i, j - i));
            }
            i = j;
        } else {
            // Any other byte, such as punctuation or a blank, is copied one at a time.
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace ks::db
