#include "memtable/sqlite_lockdown.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

#include "base/error.h"

namespace ks::sqlite {

namespace {

bool sameNameAscii(const char* a, const char* b) { return a && b && sqlite3_stricmp(a, b) == 0; }

int authorize(void* data, int action, const char* arg1, const char* arg2, const char*, const char*) {
    const auto* origin = static_cast<const SqlOrigin*>(data);
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH: return SQLITE_DENY;
        case SQLITE_FUNCTION:
            // arg2 is the function's name.
            if (sameNameAscii(arg2, "load_extension") || sameNameAscii(arg2, "fts3_tokenizer")) return SQLITE_DENY;
            return SQLITE_OK;
        case SQLITE_PRAGMA:
            // arg1 is the pragma, arg2 its argument (null when it only reads). A few
            // pragmas take an argument to read (table_info(T)); those that can
            // change the connection or the file are refused for outside text.
            if ((!origin || origin->outsideText) && arg2 != nullptr) {
                static const char* const readers[] = {"table_info",       "table_xinfo",  "index_info",
                                                      "index_xinfo",      "index_list",   "foreign_key_list",
                                                      "foreign_key_check", "integrity_check", "quick_check"};
                for (const char* r : readers)
                    if (sameNameAscii(arg1, r)) return SQLITE_OK;
                return SQLITE_DENY;
            }
            return SQLITE_OK;
        default: return SQLITE_OK;
    }
}

void setConfig(sqlite3* db, int option, int value) {
    int now = -1;
    if (sqlite3_db_config(db, option, value, &now) != SQLITE_OK || now != value)
        throw Error("无法设置数据库引擎的安全选项 (" + std::to_string(option) + ")。");
}

}  // namespace

void lockDown(sqlite3* db, const SqlOrigin* origin) {
    setConfig(db, SQLITE_DBCONFIG_DEFENSIVE, 1);
    setConfig(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0);
    setConfig(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(db, authorize, const_cast<SqlOrigin*>(origin));
}

}  // namespace ks::sqlite
