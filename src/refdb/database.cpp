#include "refdb/database.h"

#include "db/connection.h"
#include "refdb/member_list_table.h"
#include "refdb/schema.h"

namespace ks::refdb {

std::string connectionStringFor(const std::string& path, bool create, bool readOnly) {
    std::string text = "Data Source=\"" + path + "\"";
    if (create) text += ";Create=True";
    if (readOnly) text += ";Mode=Read";
    return text;
}

void createDatabase(const std::string& path, const CreateOptions& options) {
    registerSqlExtensions();
    Connection conn(connectionStringFor(path, true));
    conn.open();
    upgradeSchema(conn, options.schemaVersion);
    if (schemaVersion(conn) >= 2) syncNamedQueries(conn);
    if (options.demoPatients > 0) generateDemoData(conn, options.demoPatients, options.demo);
}

}  // namespace ks::refdb
