/*
 * Argument lookup and typed argument readers for a procedure call, plus the process-wide registry
 * of procedures. Named lookups scan the arguments in order and compare names without regard to
 * case, so a literal (unnamed) argument can only be read through argAt. Each typed reader first
 * goes through arg(), so a missing argument throws before any blank rule applies; blankArg then
 * picks the default, and text is trimmed before it is parsed. The registry maps a lower-cased key
 * to the registered spelling and the function, all under one mutex.
 */
#include "db/procedure.h"

#include <algorithm>

#include <charconv>
#include <pugixml.hpp>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/sql_text.h"

namespace ks {

namespace {

// Only ASCII A–Z are lowered; every other byte, including multi-byte UTF-8, stays as it is.
// "Customer_Delete" and "CUSTOMER_DELETE" therefore share one key.
std::string key(std::string_view name) {
    std::string k(name);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

}  // namespace

ProcedureCall::ProcedureCall(Connection& connection, std::string procedure, std::vector<ProcedureArg> args)
    : connection_(&connection), procedure_(std::move(procedure)), args_(std::move(args)) {}

// The first named argument that matches wins, so a later argument with the same name is never read
// by name.
const ProcedureArg* ProcedureCall::find(std::string_view name) const {
    for (const auto& a : args_)
        if (!a.name.empty() && sql::sameName(a.name, name)) return &a;
    return nullptr;
}

bool ProcedureCall::has(std::string_view name) const { return find(name) != nullptr; }

const Value& ProcedureCall::arg(std::string_view name) const {
    if (const ProcedureArg* a = find(name)) return a->value;
    throw Error("过程或函数 '" + procedure_ + "' 需要参数 '@" + std::string(name) + "'，但未提供该参数。");
}

Value ProcedureCall::argOr(std::string_view name, Value fallback) const {
    if (const ProcedureArg* a = find(name)) return a->value;
    return fallback;
}

const Value& ProcedureCall::argAt(std::size_t index) const {
    if (index < args_.size()) return args_[index].value;
    throw Error("过程或函数 '" + procedure_ + "' 需要第 " + std::to_string(index + 1) + " 个参数，但未提供该参数。");
}

namespace {
[[noreturn]] void badFormat(std::string_view name, const std::string& text) {
    throw Error("参数 @" + std::string(name) + " 格式错误：" + text);
}
}  // namespace

// Empty text is blank because all_of over no characters is true. Every byte at or below a space
// counts, so tabs and line breaks are blank too. A non-null value of any kind other than text is
// never blank.
bool ProcedureCall::blankArg(std::string_view name) const {
    const Value& v = arg(name);
    if (v.isNull()) return true;
    if (v.kind() != Value::Kind::Text) return false;
    // As trim() sees it, without copying a long text (a document of many rows).
    const std::string& text = v.text();
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// from_chars must consume the whole trimmed text. "12abc" is refused, and so is "+5", since
// from_chars takes no leading plus. A number out of the range of long long is refused as well.
long long ProcedureCall::intArg(std::string_view name) const {
    const Value& v = arg(name);
    if (blankArg(name)) return 0;
    switch (v.kind()) {
        case Value::Kind::Int:
        case Value::Kind::Bool: return v.asInt();
        case Value::Kind::Text: {
            const std::string text = trim(v.asString());
            long long n = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size()) badFormat(name, text);
            return n;
        }
        default: {
            // Fractions are not integers: 2.5 is refused, 2.0 is 2.
            const double d = v.asDouble();
            const long long n = static_cast<long long>(d);
            if (static_cast<double>(n) != d) badFormat(name, v.asString());
            return n;
        }
    }
}

// Has no blank check of its own: null gives "", and a text of spaces only trims to "", which is
// the same result.
std::string ProcedureCall::textArg(std::string_view name) const {
    const Value& v = arg(name);
    return v.isNull() ? std::string() : trim(v.asString());
}

// The refusal message shows the untrimmed text. Values that are not text are converted by
// asCurrency.
Currency ProcedureCall::moneyArg(std::string_view name) const {
    const Value& v = arg(name);
    if (blankArg(name)) return Currency();
    if (v.kind() == Value::Kind::Text) {
        Currency c;
        if (!Currency::tryParse(trim(v.asString()), c)) badFormat(name, v.asString());
        return c;
    }
    return v.asCurrency();
}

// Only the first ten characters of the trimmed text are parsed, so a date followed by a time reads
// as the date alone.
std::optional<DateTime> ProcedureCall::dateArg(std::string_view name) const {
    const Value& v = arg(name);
    if (blankArg(name)) return std::nullopt;
    if (v.kind() == Value::Kind::DateTime) return v.asDateTime();
    const std::string text = trim(v.asString());
    DateTime d;
    if (!DateTime::tryParse(text.substr(0, 10), d)) badFormat(name, text);
    return d;
}

// A text value is parsed straight from its own buffer, with no copy. Any other kind is first
// turned into a string.
void ProcedureCall::xmlArg(std::string_view name, pugi::xml_document& out, const std::string& refusal) const {
    if (blankArg(name)) throw Error(refusal);
    const Value& v = arg(name);
    if (v.kind() == Value::Kind::Text) {
        if (!out.load_buffer(v.text().data(), v.text().size())) throw Error(refusal);
        return;
    }
    const std::string text = v.asString();
    if (!out.load_buffer(text.data(), text.size())) throw Error(refusal);
}

bool ProcedureCall::wantsOutput(std::string_view name) const {
    const ProcedureArg* a = find(name);
    return a && a->output;
}

// Every argument marked out with this name is set. A name that matches only arguments not marked
// out changes nothing and raises no error.
void ProcedureCall::setOutput(std::string_view name, Value value) {
    for (auto& a : args_)
        if (a.output && !a.name.empty() && sql::sameName(a.name, name)) a.value = std::move(value);
}

// A function-local static is created once, on first use, even when several threads call this at
// the same time.
ProcedureRegistry& ProcedureRegistry::instance() {
    static ProcedureRegistry registry;
    return registry;
}

// A second registration of the same name in any case replaces the first, and the newer spelling is
// the one that is kept.
void ProcedureRegistry::add(const std::string& name, Procedure procedure) {
    std::lock_guard lock(mutex_);
    byKey_[key(name)] = {name, std::move(procedure)};
}

bool ProcedureRegistry::remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    return byKey_.erase(key(name)) > 0;
}

// Returns a copy of the function, so the caller runs it after the lock is released.
Procedure ProcedureRegistry::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = byKey_.find(key(name));
    return it == byKey_.end() ? Procedure() : it->second.second;
}

// The names keep the spelling they were registered with; their order follows the hash map and is
// unspecified.
std::vector<std::string> ProcedureRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, v] : byKey_) out.push_back(v.first);
    return out;
}

}  // namespace ks
