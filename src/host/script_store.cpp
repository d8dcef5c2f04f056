/*
 * Loads numbered SQL script files from one folder and caches each text by its number. The
 * engine-specific variant file is preferred, and the plain file is the fallback. The cache keeps
 * the first text read for the lifetime of the store, so later edits to a file are not seen.
 */
#include "host/script_store.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/error.h"
#include "db/dialect.h"

namespace ks::host {

ScriptStore::ScriptStore(std::string folder, Engine engine) : folder_(std::move(folder)), engine_(engine) {
    // A trailing '/' is added so that script() can join the folder and a file name by plain
    // concatenation.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string ScriptStore::fileName(int no, const char* variant) {
    char name[48];
    // %04d pads to at least four digits and never cuts longer numbers, so 7 gives "0007.sql" and
    // 10189 gives "10189.sql".
    if (variant) std::snprintf(name, sizeof name, "%04d.%s.sql", no, variant);
    else std::snprintf(name, sizeof name, "%04d.sql", no);
    return name;
}

std::string ScriptStore::script(int no) {
    if (no < 0) throw Error("脚本编号无效(" + std::to_string(no) + ").");
    if (auto it = cache_.find(no); it != cache_.end()) return it->second;
    std::ifstream in(folder_ + fileName(no, db::variantTag(engine_)), std::ios::binary);
    if (!in) in.open(folder_ + fileName(no), std::ios::binary);
    if (!in) throw Error("脚本(" + std::to_string(no) + ")不存在.");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Removes a leading UTF-8 byte-order mark so that the script starts with its SQL text.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    cache_.emplace(no, text);
    return text;
}

}  // namespace ks::host
