/*
 * Creates the member tables with demo patients, then adds the host's own tables and sign-ins to
 * that same database.
 */
#include "demo_database.h"

#include "host/host_db.h"
#include "host/host_store.h"
#include "refdb/database.h"

namespace ks::app {

std::vector<std::pair<std::string, std::string>> createDemoDatabase(const std::string& path, int patients,
                                                                    DateTime today) {
    refdb::CreateOptions options;
    options.demoPatients = patients;
    options.demo.today = today;
    refdb::createDatabase(path, options);
    host::HostDb db(path);
    host::HostStore store(db);
    // The host schema goes in only after createDatabase has made the database; the pairs returned
    // carry the initial passwords.
    store.applySchema();
    return store.createInitialUsers();
}

}  // namespace ks::app
