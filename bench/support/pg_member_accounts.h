#pragma once
// The member accounts of the benchmarks on a PostgreSQL server: `count`
// accounts with their patients and one card each, created 90 seconds apart,
// the last ones on `day` (so the member screen's default filter of that day
// finds a few hundred). The database is made when empty and filled once; a
// database holding the accounts already is left as it is.
#include <cstdio>
#include <string>

#include "db/connection.h"
#include "db/dialect.h"
#include "refdb/database.h"
#include "refdb/schema.h"

namespace ks::bench {

inline void fillMemberAccounts(const std::string& uri, long long count, const std::string& day) {
    {
        ks::Connection probe(uri);
        probe.open();
        if (ks::refdb::schemaVersion(probe) == 0) {
            probe.close();
            ks::refdb::createDatabase(uri);
        }
    }
    ks::Connection c(uri);
    c.open();
    if (ks::refdb::schemaVersion(c) != ks::refdb::latestSchemaVersion()) ks::refdb::upgradeSchema(c);
    if (c.scalar("SELECT COUNT(*) FROM VBU1").asInt() >= count) return;
    std::fprintf(stderr, "filling %lld accounts on the server ...\n", count);
    const std::string n = std::to_string(count);
    c.execScript(
        "BEGIN;"
        "INSERT INTO VAA1 (VAA01, VAA05, ABW01, VAA15, VAA35, ABBRP, VAA73)"
        " SELECT g, '患者' || g, '1', '1101011990' || lpad(g::text, 8, '0'), '139' || lpad(g::text, 8, '0'),"
        " 'HZ' || g, TIMESTAMP '" + day + " 17:00' - g * INTERVAL '90 seconds'"
        " FROM generate_series(1, " + n + ") g;"
        "INSERT INTO VBU1 (VBU01, VAA01, VBU03, VBU08, VBU21, VBU22, VBU23, VBU14, VBU11)"
        " SELECT g, g, lpad(g::text, 12, '0'), 1, 1, DATE '9999-12-31',"
        " TIMESTAMP '" + day + " 17:00' - (" + n + " - g) * INTERVAL '90 seconds', g % 1000, 'S' || (g % 20)"
        " FROM generate_series(1, " + n + ") g;"
        "INSERT INTO VCB1 (VCB01, VBU01, FAH01, VCB02, VCB04, VCB12, VCB16)"
        " SELECT g, g, 0, 'ID' || g, 'HY' || lpad(g::text, 8, '0'), 2, TIMESTAMP '" + day + "'"
        " FROM generate_series(1, " + n + ") g;"
        "COMMIT;");
    ks::db::syncKeySequences(c);
    c.execScript("VACUUM ANALYZE");
}

}  // namespace ks::bench
