/*
 * Builds the debug script the execution log records for a query. Each ":Name" in the statement is
 * rewritten as a local variable "@Debug_Name". Each parameter gets a DECLARE line when its type
 * maps to one, and a SET line. The statement comes last. valueText supplies the value text,
 * declaredType and writtenBare decide the declaration and whether the value is quoted, and
 * IsSecretParameter decides whether it is masked. Without parameter checking, the statement is
 * logged unchanged after the heading.
 */
#include "module/data/debug_script.h"

#include "base/format_settings.h"

namespace ksc {

namespace {

using ks::FieldType;

// A value's text as the process formats write it.
std::string valueText(const ks::Value& v) {
    // DateTime values go through the process's date-time format, so the SET text matches what the
    // formats write; other kinds use their string form.
    if (v.kind() == ks::Value::Kind::DateTime) return ks::dateTimeToText(v.asDateTime());
    return v.asString();
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not rescanned and the loop ends. For example, replacing "'" with "''" in "a'b" gives
    // "a''b", not an endless doubling.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Maps a field type to the tail of its DECLARE line, line break included. Types not listed give
// null, and the parameter is then assigned without being declared.
const char* declaredType(FieldType t) {
    switch (t) {
        case FieldType::Unknown:
        case FieldType::String:
        case FieldType::Memo:
        case FieldType::WideString:
        case FieldType::WideMemo: return " VARCHAR(max)\r\n";
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::LargeInt: return " Int\r\n";
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD: return " numeric(18, 6)\r\n";
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: return " Datetime\r\n";
        default: return nullptr;
    }
}

// Numeric types whose value text follows "=" without quotes, e.g. "SET @Debug_ID =5".
bool writtenBare(FieldType t) {
    switch (t) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD:
        case FieldType::LargeInt: return true;
        default: return false;
    }
}

}  // namespace

// Only ASCII letters are lowercased, so other bytes of a UTF-8 name stay as they are. The words
// may appear anywhere, "key" only at the end: "ApiKey" and "pwdHash" count, "KeyValueText" does
// not.
bool IsSecretParameter(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const char* word : {"password", "passwd", "pwd", "secret", "token"})
        if (lower.find(word) != std::string::npos) return true;
    return lower.ends_with("key");
}

std::string DebugScript(const ks::Query& Query) {
    std::string text = Query.sql();
    // Without parameter checking, no declarations or assignments are built; only the heading and
    // the raw statement are returned.
    if (!Query.paramCheck()) return "--脚本:\r\n" + text;
    std::string declarations, assignments;
    for (const ks::Parameter& p : Query.parameters()) {
        const std::string& name = p.name();
        replaceAll(text, ":" + name, "@Debug_" + name);
        if (const char* type = declaredType(p.dataType())) declarations += "DECLARE @Debug_" + name + type;
        const std::string value = p.isNull() ? std::string() : valueText(p.value());
        // Masking is tested first, so a secret value is hidden even when it is numeric. A null or
        // empty secret still becomes NULL, since there is nothing to hide.
        if (IsSecretParameter(name) && !value.empty()) {
            assignments += "SET @Debug_" + name + " = '" + kHiddenValue + "'\r\n";
        } else if (p.isNull() || value.empty()) {
            assignments += "SET @Debug_" + name + " = NULL\r\n";
        } else if (writtenBare(p.dataType())) {
            assignments += "SET @Debug_" + name + " =" + value + "\r\n";
        } else {
            std::string quoted = value;
            // Single quotes are doubled so the value stays one SQL string literal, e.g. O'Brien
            // becomes 'O''Brien'.
            replaceAll(quoted, "'", "''");
            assignments += "SET @Debug_" + name + " = '" + quoted + "'\r\n";
        }
    }
    // Declarations precede assignments, which precede the statement, so every variable exists
    // before it is set and used.
    return "--脚本:\r\n" + declarations + assignments + text;
}

}  // namespace ksc
