#include "refdb/database.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/pg_session.h"
#include "base/error.h"
#include "refdb/account_procedures.h"
#include "refdb/account_save_procedures.h"
#include "refdb/ledger.h"
#include "refdb/ledger_seal.h"
#include "refdb/member_list_table.h"
#include "refdb/rule_procedures.h"
#include "refdb/password_procedures.h"
#include "refdb/payment_procedures.h"
#include "refdb/settings_procedures.h"
#include "refdb/schema.h"

namespace ks::refdb {

namespace {
// The schema version whose ledger rows carry digests.
constexpr int kSealedLedgerVersion = 3;
}  // namespace

std::string connectionStringFor(const std::string& path, bool create, bool readOnly) {
    std::string text = "Data Source=\"" + path + "\"";
    if (create) text += ";Create=True";
    if (readOnly) text += ";Mode=Read";
    return text;
}

void registerDatabaseCode() {
    // Each registration replaces what it registered before, so a later call
    // restores a procedure a test took away.
    registerSqlExtensions();
    // A server gives names in lower case; results read back with the
    // schema's spelling on both engines.
    static const bool spelled = [] {
        for (const SchemaStep& step : schemaSteps()) pg::addNameSpellings(step.ddl);
        return true;
    }();
    (void)spelled;
    registerRuleProcedures();
    registerAccountProcedures();
    registerAccountSaveProcedures();
    registerSettingsProcedures();
    registerPaymentProcedures();
    registerPasswordProcedures();
}

void createDatabase(const std::string& path, const CreateOptions& options) {
    registerDatabaseCode();
    Connection conn(engineOf(path) == Engine::PostgreSQL ? path : connectionStringFor(path, true));
    conn.open();
    const int before = schemaVersion(conn);
    const int target = options.schemaVersion > 0 ? options.schemaVersion : latestSchemaVersion();
    if (before > 0 && before < kSealedLedgerVersion && target >= kSealedLedgerVersion && !ledgerSecretAvailable() &&
        conn.scalar("SELECT EXISTS (SELECT 1 FROM VBL1) OR EXISTS (SELECT 1 FROM VCA1)").asInt() != 0)
        throw Error("升级数据库需要站点密钥，以签署已有的账本记录.");
    upgradeSchema(conn, options.schemaVersion);
    if (before > 0 && before < kSealedLedgerVersion && schemaVersion(conn) >= kSealedLedgerVersion) {
        // Rows written before the ledger was sealed are sealed as they stand.
        conn.exec(db::beginWrite(conn));
        try {
            sealUnsealedLedgers(conn);
            conn.exec("COMMIT");
        } catch (...) {
            if (conn.inTransaction()) conn.exec("ROLLBACK");
            throw;
        }
    }
    if (schemaVersion(conn) >= 2) syncNamedQueries(conn);
    if (options.demoPatients > 0) generateDemoData(conn, options.demoPatients, options.demo);
}

}  // namespace ks::refdb
