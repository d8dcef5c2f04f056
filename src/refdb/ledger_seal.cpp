/*
 * Computes the ledger's HMAC-SHA256 seals. A process-wide key is derived from the site secret,
 * either given at once or fetched from a source on first use. A row's sealed columns become one
 * canonical text, either in SQL over the stored row or in memory from the values the writer binds,
 * and that text is MACed together with the table name and the previous row's MAC. sealLedgerRow
 * reads a freshly inserted row, stores its LedgerPrev and LedgerMac, and upserts the account's
 * LedgerHead under a MAC of its own. Both kinds of text come from one marked column list, so they
 * give identical bytes on SQLite and PostgreSQL.
 */
#include "refdb/ledger_seal.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <mutex>
#include <vector>

#include "base/error.h"
#include "base/hex.h"
#include "base/text_codec.h"
#include "db/connection.h"

namespace ks::refdb {

namespace {

// Shared by all threads and guarded by mutex. key holds the derived key, never the raw secret.
// source is only consulted while key is empty.
struct SecretState {
    std::mutex mutex;
    std::string key;  // derived from the site secret; empty until known
    std::function<std::string()> source;
};

// A function-local static, so it is constructed on first call and its initialization is
// thread-safe under C++11.
SecretState& state() {
    static SecretState s;
    return s;
}

// Returns the raw digest bytes, not hex; for SHA-256 len comes back as 32. A failing OpenSSL call
// becomes a ks::Error.
std::string hmac(std::string_view key, std::string_view message) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &len))
        throw Error("账本签名计算失败.");
    return std::string(reinterpret_cast<const char*>(out), len);
}

// The ledger's own key, so that the site secret is never used directly for two purposes.
std::string deriveKey(std::string_view secret) {
    // Because an empty secret is refused here, an empty key in SecretState always means no key has
    // been derived yet.
    if (secret.empty()) throw Error("站点密钥为空，无法签署账本.");
    return hmac(secret, "Kestrel ledger seal v1");
}

// Derives the key under the lock on first use and caches it. If the source throws or returns an
// empty secret, key stays empty and the next call asks the source again.
std::string key() {
    SecretState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.key.empty()) {
        if (!s.source) throw Error("未载入站点密钥，无法签署或校验账本.");
        s.key = deriveKey(s.source());
    }
    return s.key;
}

// Lowercase hex of the 32-byte MAC, giving 64 characters; this is the form stored in LedgerMac and
// HeadMac and chained as prevMac.
std::string macHex(std::string_view message) { return toLowerAscii(toHex(hmac(key(), message))); }

const char* tableName(LedgerTable t) { return t == LedgerTable::Bill ? "VBL1" : "VCA1"; }
const char* keyColumn(LedgerTable t) { return t == LedgerTable::Bill ? "VBL01" : "VCA01"; }

// The canonical text of a row's sealed columns, alike on both engines: SQL
// literals joined by ',' (NULL, 12, 'text'), money as whole 1/10000 units.
// Columns are marked '$' money, '#' integer, nothing text or date.
std::string buildExpr(const std::vector<const char*>& columns, Engine engine) {
    // Each marked column becomes one SQL literal, joined by ','. Example: '$VBL13' on SQLite
    // becomes quote(CAST(ROUND(VBL13 * 10000) AS INTEGER)), so 12.5 yields 125000. On PostgreSQL,
    // COALESCE turns a null into the text NULL, which matches what SQLite's quote(NULL) gives.
    const bool server = engine == Engine::PostgreSQL;
    std::string out;
    for (const char* c : columns) {
        if (!out.empty()) out += " || ',' || ";
        std::string col = c;
        if (col[0] == '$')
            out += server ? "COALESCE(CAST(CAST(ROUND(" + col.substr(1) + " * 10000) AS BIGINT) AS TEXT), 'NULL')"
                          : "quote(CAST(ROUND(" + col.substr(1) + " * 10000) AS INTEGER))";
        else if (col[0] == '#')
            out += server ? "COALESCE(CAST(" + col.substr(1) + " AS TEXT), 'NULL')" : "quote(" + col.substr(1) + ")";
        else
            out += server ? "quote_nullable(" + col + ")" : "quote(" + col + ")";
    }
    return out;
}

}  // namespace

// The key is derived before the lock is taken, so an empty secret throws and leaves the previous
// key and source untouched. The source is dropped because the key is already known.
void setLedgerSecret(std::string_view siteSecret) {
    std::string k = deriveKey(siteSecret);
    SecretState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.key = std::move(k);
    s.source = nullptr;
}

// Clearing the key makes the next key() call ask this source. Passing null, as clearLedgerSecret
// does, leaves neither a key nor a source, so every seal and check throws until a secret is set
// again.
void setLedgerSecretSource(std::function<std::string()> source) {
    SecretState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.key.clear();
    s.source = std::move(source);
}

void clearLedgerSecret() { setLedgerSecretSource(nullptr); }

// Also true when only a source is set, even though that source has not been asked yet.
bool ledgerSecretAvailable() {
    SecretState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return !s.key.empty() || static_cast<bool>(s.source);
}

namespace {

// The sealed columns of each table in canonical order, marked '$' money,
// '#' integer, nothing text or date: the one list both the SQL expression
// and the writer's own canonical text are made from.
const std::vector<const char*>& markedColumns(LedgerTable table) {
    // The order here is the order of the canonical text. Reordering, adding or re-marking a column
    // changes every MAC, so checks of rows already sealed would no longer match.
    static const std::vector<const char*> bill = {
        "#VBL01", "#VBU01", "#VAA01", "#VCB01", "#VBL01A", "VBL02", "#VBL04", "#VBL05", "VBL11",
        "$VBL13", "$VBL13A", "$VBL13B", "$VBL13C", "VBL14", "VBL15", "VBL18", "VBL19", "#BCE01",
        "BCE02", "BCE03", "#FAF01", "$VBU14", "$VBU15", "$VBU16", "$VBU30"};
    static const std::vector<const char*> consumption = {
        "#VCA01", "#VBU01", "#VAA01", "#VCB01", "#VAI01", "#VCA07", "$VCA10", "$VCA20", "$VBU17",
        "$VBU14", "$VBU15", "$VBU16", "$VBU30", "#BCE01", "BCE03", "VCA18"};
    return table == LedgerTable::Bill ? bill : consumption;
}

// A text as the engine's quote() gives it: SQLite doubles quotes; the
// server's quote_literal also doubles backslashes and then writes E'...'.
void appendQuoted(std::string& out, const std::string& text, bool server) {
    // O'Neil becomes 'O''Neil' on both engines. On the server, a text holding a backslash also
    // gets each backslash doubled and an E prefix; a text without one gets no prefix, as
    // quote_literal does.
    const bool backslash = server && text.find('\\') != std::string::npos;
    if (backslash) out += 'E';
    out += '\'';
    for (char c : text) {
        if (c == '\'' || (backslash && c == '\\')) out += c;
        out += c;
    }
    out += '\'';
}

}  // namespace

// The names with their '$' or '#' mark stripped, built once per table on first call.
const std::vector<std::string>& sealedColumns(LedgerTable table) {
    static const auto names = [](LedgerTable t) {
        std::vector<std::string> out;
        for (const char* c : markedColumns(t)) out.emplace_back(c[0] == '$' || c[0] == '#' ? c + 1 : c);
        return out;
    };
    static const std::vector<std::string> lists[2] = {names(LedgerTable::Bill), names(LedgerTable::Consumption)};
    return lists[table == LedgerTable::Bill ? 0 : 1];
}

// All four expressions (engine by table) are built on first call and kept, so the returned
// reference stays valid for the life of the process.
const std::string& sealedColumnsExpr(LedgerTable table, Engine engine) {
    static const std::string exprs[2][2] = {
        {buildExpr(markedColumns(LedgerTable::Bill), Engine::SQLite),
         buildExpr(markedColumns(LedgerTable::Consumption), Engine::SQLite)},
        {buildExpr(markedColumns(LedgerTable::Bill), Engine::PostgreSQL),
         buildExpr(markedColumns(LedgerTable::Consumption), Engine::PostgreSQL)}};
    return exprs[engine == Engine::PostgreSQL ? 1 : 0][table == LedgerTable::Bill ? 0 : 1];
}

// Must give, byte for byte, what sealedColumnsExpr gives for the stored row, so that the writer
// can seal without reading the row back. A null gives NULL whatever the column's mark. '#' also
// accepts Bool. Dates must be passed as their stored text, since text columns accept only Text.
std::string canonicalText(LedgerTable table, const std::vector<Value>& values, Engine engine) {
    const std::vector<const char*>& columns = markedColumns(table);
    // A list of the wrong length would shift every later column, so it is refused instead of being
    // sealed.
    if (values.size() != columns.size()) throw Error("账本签名的列数不符.");
    const bool server = engine == Engine::PostgreSQL;
    std::string out;
    out.reserve(256);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (k) out += ',';
        const Value& v = values[k];
        const char mark = columns[k][0];
        if (v.isNull()) {
            out += "NULL";
        } else if (mark == '$') {
            out += std::to_string(v.asCurrency().raw());
        } else if (mark == '#') {
            if (v.kind() != Value::Kind::Int && v.kind() != Value::Kind::Bool)
                throw Error(std::string("账本签名列 ") + columns[k] + " 不是整数.");
            out += std::to_string(v.asInt());
        } else {
            if (v.kind() != Value::Kind::Text) throw Error(std::string("账本签名列 ") + columns[k] + " 不是文本.");
            appendQuoted(out, v.text(), server);
        }
    }
    return out;
}

// The message is "row|<table>|<canonical>|<prevMac>". The table name separates a bill from a
// consumption row with the same text, and prevMac ties the row to the account's previous one.
std::string ledgerMacOf(LedgerTable table, std::string_view canonical, std::string_view prevMac) {
    std::string message = "row|";
    message += tableName(table);
    message += '|';
    message += canonical;
    message += '|';
    message += prevMac;
    return macHex(message);
}

// The canonical text is computed by SQL on the stored row, so the MAC covers what the database
// actually holds. A null result is taken to mean that no such row exists.
std::string ledgerRowMac(Connection& conn, LedgerTable table, std::int64_t id, std::string_view prevMac) {
    Value canonical = conn.scalar("SELECT " + sealedColumnsExpr(table, conn.engine()) + " FROM " + tableName(table) + " WHERE " +
                                      keyColumn(table) + " = ?",
                                  {id});
    if (canonical.isNull())
        throw Error(std::string("账本记录 ") + tableName(table) + " " + std::to_string(id) + " 不存在.");
    return ledgerMacOf(table, canonical.asString(), prevMac);
}

// The message is "head|<account>|<place>|<lastMac>", which binds the head's place and last MAC to
// this account.
std::string ledgerHeadMac(std::int64_t account, std::int64_t place, std::string_view lastMac) {
    return macHex("head|" + std::to_string(account) + "|" + std::to_string(place) + "|" + std::string(lastMac));
}

// The row must already be inserted, because its MAC is read from the stored row. Only then are its
// chain columns set and the head moved. LedgerPrev and LedgerMac are not sealed columns, so the
// UPDATE does not change the MAC just computed.
void sealLedgerRow(Connection& conn, LedgerTable table, std::int64_t id, std::int64_t account, std::int64_t place,
                   std::string_view prevMac) {
    const std::string mac = ledgerRowMac(conn, table, id, prevMac);
    conn.exec(std::string("UPDATE ") + tableName(table) + " SET LedgerPrev = ?, LedgerMac = ? WHERE " +
                  keyColumn(table) + " = ?",
              {std::string(prevMac), mac, id});
    // Keeps one head per account: ON CONFLICT (VBU01) needs VBU01 to be unique in LedgerHead, and
    // each seal replaces the whole head.
    conn.exec(
        "INSERT INTO LedgerHead (VBU01, LedgerNo, LedgerMac, HeadMac) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (VBU01) DO UPDATE SET LedgerNo = excluded.LedgerNo, LedgerMac = excluded.LedgerMac,"
        " HeadMac = excluded.HeadMac",
        {account, place, mac, ledgerHeadMac(account, place, mac)});
}

}  // namespace ks::refdb
