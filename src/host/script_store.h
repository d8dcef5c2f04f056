#pragma once
// Numbered scripts: SQL texts kept as files NNNN.sql (the number in decimal, at
// least four digits, zero-padded: 0086.sql, 6445.sql, 10189.sql) in one folder.
// Where the engines need different texts, the variant of the engine sits beside
// the file and replaces it: NNNN.pg.sql on a PostgreSQL server, NNNN.sqlite.sql
// on SQLite.
#include <map>
#include <string>

#include "db/connection.h"

namespace ks::host {

class ScriptStore {
public:
    explicit ScriptStore(std::string folder, Engine engine = Engine::SQLite);
    const std::string& folder() const { return folder_; }

    // The text of script no (a trailing line break removed). Throws ks::Error when
    // there is no such script or no is below 0 (number 0 is the pick list a
    // screen gets when it names none).
    std::string script(int no);

    // "0086.sql"; with a variant tag "0086.pg.sql".
    static std::string fileName(int no, const char* variant = nullptr);

private:
    std::string folder_;
    Engine engine_;
    std::map<int, std::string> cache_;
};

}  // namespace ks::host
