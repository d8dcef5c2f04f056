#include "refdb/database.h"

#include "db/connection.h"
#include "refdb/member_list_table.h"
#include "refdb/rule_procedures.h"
#include "refdb/settings_procedures.h"
#include "refdb/schema.h"

namespace ks::refdb {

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
    registerRuleProcedures();
    registerSettingsProcedures();
}

void createDatabase(const std::string& path, const CreateOptions& options) {
    registerDatabaseCode();
    Connection conn(connectionStringFor(path, true));
    conn.open();
    upgradeSchema(conn, options.schemaVersion);
    if (schemaVersion(conn) >= 2) syncNamedQueries(conn);
    if (options.demoPatients > 0) generateDemoData(conn, options.demoPatients, options.demo);
}

}  // namespace ks::refdb
