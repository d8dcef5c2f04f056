#include "demo_database.h"

#include "host/host_db.h"
#include "host/host_store.h"
#include "refdb/database.h"

namespace ks::app {

void createDemoDatabase(const std::string& path, int patients, DateTime today) {
    refdb::CreateOptions options;
    options.demoPatients = patients;
    options.demo.today = today;
    refdb::createDatabase(path, options);
    host::HostDb db(path);
    host::HostStore(db).applySchema();
}

}  // namespace ks::app
