/*
 * Finds embedded SQL files by path, preferring an engine's variant file over the plain one, and
 * lists the numbered scripts and pick lists from the file names. Numbered files are looked up
 * through the zero-padded name from numberedFileName, while listing parses the digits back into
 * numbers. Named query files are split into a header of "--" key lines and the SQL body that
 * follows.
 */
#include "refdb/sql_files.h"

#include <algorithm>
#include <cstdio>

#include "base/error.h"
#include "db/dialect.h"

namespace ks::refdb {

namespace {

// Only names that are all digits followed directly by ".sql" count. "scripts/0086.sql" yields 86,
// while "scripts/6445.pg.sql" is skipped, so variants add no duplicate numbers. The result is
// sorted ascending.
std::vector<int> numbersIn(std::string_view folder) {
    std::vector<int> out;
    for (const SqlFile& f : sqlFiles()) {
        if (f.path.substr(0, folder.size()) != folder) continue;
        std::string_view name = f.path.substr(folder.size());
        std::size_t digits = 0;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
        if (digits == 0 || name.substr(digits) != ".sql") continue;
        out.push_back(std::stoi(std::string(name.substr(0, digits))));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Number 86 looks up "scripts/0086.sql", trying the engine's variant before the plain file; the
// error names the kind and the number.
std::string_view numberedText(std::string_view folder, int no, const char* what, Engine engine) {
    std::string path = std::string(folder) + numberedFileName(no);
    if (const SqlFile* f = findSqlFile(path, engine)) return f->text;
    throw Error(std::string(what) + " " + std::to_string(no) + " is not part of the reference database.");
}

// A trailing carriage return is stripped as well, so files with CRLF line ends parse the same.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "\r\n" written in a header stands for a line break.
std::string unescapeBreaks(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The four characters backslash, r, backslash, n become a real CR LF; i advances by 3 here
        // plus 1 in the loop, skipping all four.
        if (s.substr(i, 4) == "\\r\\n") {
            out += "\r\n";
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// Iterating a copy of the span does not copy its elements, so the returned pointer refers into the
// embedded storage.
const SqlFile* findSqlFile(std::string_view path) {
    auto files = sqlFiles();
    for (const SqlFile& f : files)
        if (f.path == path) return &f;
    return nullptr;
}

std::string variantPath(std::string_view path, Engine engine) {
    std::string p(path);
    // A trailing ".sql" is removed before the tag goes in, so "scripts/6445.sql" becomes
    // "scripts/6445.<tag>.sql"; a path without ".sql" just has the tag and extension appended.
    if (p.size() >= 4 && p.compare(p.size() - 4, 4, ".sql") == 0) p.resize(p.size() - 4);
    return p + "." + db::variantTag(engine) + ".sql";
}

bool isVariantPath(std::string_view path) {
    auto ends = [&](std::string_view tail) {
        return path.size() >= tail.size() && path.substr(path.size() - tail.size()) == tail;
    };
    return ends(".pg.sql") || ends(".sqlite.sql");
}

const SqlFile* findSqlFile(std::string_view path, Engine engine) {
    // The variant wins when both exist; otherwise the plain file, or null.
    if (const SqlFile* v = findSqlFile(variantPath(path, engine))) return v;
    return findSqlFile(path);
}

std::string numberedFileName(int no) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d.sql", no);
    return buf;
}

std::string_view scriptText(int no, Engine engine) { return numberedText("scripts/", no, "Script", engine); }
std::string_view pickListText(int no, Engine engine) { return numberedText("picklists/", no, "Pick list", engine); }
std::vector<int> scriptNumbers() { return numbersIn("scripts/"); }
std::vector<int> pickListNumbers() { return numbersIn("picklists/"); }

NamedQuery parseNamedQuery(std::string_view text) {
    NamedQuery q;
    std::size_t pos = 0;
    // Reads one line at a time and stops at the first non-blank line that does not start with
    // "--". Blank lines and comment lines without a colon are consumed, and pos is left at the
    // start of the SQL body.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimmed(text.substr(pos, end - pos));
        if (line.substr(0, 2) != "--" && !line.empty()) break;
        pos = end + 1;
        // Drops the "--" marker; std::min keeps an empty line from being cut past its end.
        line = trimmed(line.substr(std::min<std::size_t>(2, line.size())));
        std::size_t colon = line.find(':');
        // Only the first colon splits, so values may contain colons. Unknown keys are ignored, and
        // a repeated key keeps its last value.
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        std::string value = unescapeBreaks(trimmed(line.substr(colon + 1)));
        if (key == "Name") q.name = value;
        else if (key == "Params") q.paramText = value;
        else if (key == "Conditions") q.conditions = value;
        else if (key == "Description") q.description = value;
    }
    if (q.name.empty()) throw Error("A named query file has no \"-- Name:\" line.");
    // When the file is all header, pos has reached or passed its end and the SQL is empty.
    // Otherwise trailing newlines and spaces are trimmed from the body.
    std::string_view sql = pos < text.size() ? text.substr(pos) : std::string_view();
    while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r' || sql.back() == ' ')) sql.remove_suffix(1);
    q.sql = std::string(sql);
    return q;
}

std::vector<NamedQuery> namedQueries(Engine engine) {
    std::vector<NamedQuery> out;
    // Walks only plain files, then reads each through findSqlFile with the engine, so each query
    // appears once, in its engine form. The plain file always exists, so the lookup is never null.
    for (const SqlFile& f : sqlFiles())
        if (f.path.substr(0, 8) == "queries/" && !isVariantPath(f.path))
            out.push_back(parseNamedQuery(findSqlFile(f.path, engine)->text));
    return out;
}

std::string sourceFolder() { return KS_REFDB_SOURCE_DIR; }

}  // namespace ks::refdb
