#include "host/script_store.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/error.h"

namespace ks::host {

ScriptStore::ScriptStore(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string ScriptStore::fileName(int no) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.sql", no);
    return name;
}

std::string ScriptStore::script(int no) {
    if (no < 0) throw Error("脚本编号无效(" + std::to_string(no) + ").");
    if (auto it = cache_.find(no); it != cache_.end()) return it->second;
    std::ifstream in(folder_ + fileName(no), std::ios::binary);
    if (!in) throw Error("脚本(" + std::to_string(no) + ")不存在.");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    cache_.emplace(no, text);
    return text;
}

}  // namespace ks::host
