#pragma once
// The seal of the ledger: every bill (VBL1) and consumption row (VCA1) of an
// account carries LedgerMac, an HMAC-SHA256 under a key derived from the site
// secret over the row's sealed columns and LedgerPrev, the LedgerMac of the
// account's previous row (empty for the first); LedgerHead keeps, per account, the place and LedgerMac of the
// last row under a MAC of its own. Only the ledger writer (ledger.h) seals;
// the check (check.h) recomputes the chain, so a person who can write the
// database file but does not know the secret cannot rewrite, remove, insert or
// reorder ledger rows unnoticed.
//
// Sealed columns are the row's identity, account, amounts, balances after it,
// times, pay method and operator; the place (LedgerNo) is not sealed itself but
// follows from the chain. Memo texts, the receipt number and the refunded flag
// of a consumption row (VCA09) stay correctable.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "db/connection.h"

namespace ks {
class Connection;
}

namespace ks::refdb {

enum class LedgerTable { Bill, Consumption };  // VBL1, VCA1

// The site secret the process seals and checks with. A source is asked once,
// on first use (the host hands in its secret-file loader); setLedgerSecret sets
// the secret at once. An empty secret is refused.
void setLedgerSecret(std::string_view siteSecret);
void setLedgerSecretSource(std::function<std::string()> source);
void clearLedgerSecret();
// Whether a secret or a source is set.
bool ledgerSecretAvailable();

// The MAC of one row: its sealed columns as stored, chained to prevMac (empty
// for the account's first row). Reads the row on conn. Throws ks::Error when no
// secret is available or the row does not exist.
std::string ledgerRowMac(Connection& conn, LedgerTable table, std::int64_t id, std::string_view prevMac);
// The MAC of an account's head record.
std::string ledgerHeadMac(std::int64_t account, std::int64_t place, std::string_view lastMac);

// The SQL expression (over the table's own columns) that gives the sealed
// columns of a row as one canonical text: each value as an SQL literal of its
// stored type, money in whole 1/10000 units.
const std::string& sealedColumnsExpr(LedgerTable table, Engine engine = Engine::SQLite);
// The sealed columns of a table in the order of the canonical text.
const std::vector<std::string>& sealedColumns(LedgerTable table);
// The canonical text the engine's sealedColumnsExpr gives for a row that holds
// these values (in the order of sealedColumns, as the writer binds them:
// integers, Currency, texts, dates as their stored text, or null), made
// without reading the row. Throws ks::Error for a value of another kind.
std::string canonicalText(LedgerTable table, const std::vector<Value>& values, Engine engine);
// The MAC of a canonical text chained to prevMac.
std::string ledgerMacOf(LedgerTable table, std::string_view canonical, std::string_view prevMac);

// Seals a row the ledger writer has just inserted as the account's row at
// `place`, after the row whose MAC is prevMac, and moves the head to it.
void sealLedgerRow(Connection& conn, LedgerTable table, std::int64_t id, std::int64_t account, std::int64_t place,
                   std::string_view prevMac);

}  // namespace ks::refdb
