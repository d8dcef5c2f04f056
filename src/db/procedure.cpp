#include "db/procedure.h"

#include "base/error.h"
#include "db/sql_text.h"

namespace ks {

namespace {

std::string key(std::string_view name) {
    std::string k(name);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

}  // namespace

ProcedureCall::ProcedureCall(Connection& connection, std::string procedure, std::vector<ProcedureArg> args)
    : connection_(&connection), procedure_(std::move(procedure)), args_(std::move(args)) {}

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

bool ProcedureCall::wantsOutput(std::string_view name) const {
    const ProcedureArg* a = find(name);
    return a && a->output;
}

void ProcedureCall::setOutput(std::string_view name, Value value) {
    for (auto& a : args_)
        if (a.output && !a.name.empty() && sql::sameName(a.name, name)) a.value = std::move(value);
}

ProcedureRegistry& ProcedureRegistry::instance() {
    static ProcedureRegistry registry;
    return registry;
}

void ProcedureRegistry::add(const std::string& name, Procedure procedure) {
    std::lock_guard lock(mutex_);
    byKey_[key(name)] = {name, std::move(procedure)};
}

bool ProcedureRegistry::remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    return byKey_.erase(key(name)) > 0;
}

Procedure ProcedureRegistry::find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = byKey_.find(key(name));
    return it == byKey_.end() ? Procedure() : it->second.second;
}

std::vector<std::string> ProcedureRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, v] : byKey_) out.push_back(v.first);
    return out;
}

}  // namespace ks
