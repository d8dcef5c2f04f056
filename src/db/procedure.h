#pragma once
// Stored procedures of an embedded database: C++ functions registered by name in
// one process-wide registry. Every connection of the process dispatches a command
// text "Exec Name :a , :b out" to the procedure of that name; it runs on the
// calling connection inside one transaction (BEGIN IMMEDIATE, or a savepoint when
// the caller already holds a transaction). A procedure refuses by throwing
// ks::Error: its work is rolled back and the caller receives a ks::DbError whose
// description is the message unchanged.
//
//   ks::ProcedureRegistry::instance().add("Customer_VDN1_Delete", [](ks::ProcedureCall& c) {
//       c.connection().exec("delete from VDN1 where VDN01 = ?", {c.arg("VDN01")});
//   });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/value.h"
#include "db/row_set.h"

namespace pugi {
class xml_document;
}

namespace ks {

class Connection;

// One argument of a call in the order the command text lists it.
struct ProcedureArg {
    std::string name;     // the ":Name" token's name; empty for a literal argument
    Value value;          // the input value; the procedure may set output values
    bool output = false;  // marked "out" by the caller: its final value is returned
};

class ProcedureCall {
public:
    ProcedureCall(Connection& connection, std::string procedure, std::vector<ProcedureArg> args);

    Connection& connection() const { return *connection_; }
    const std::string& procedure() const { return procedure_; }
    const std::vector<ProcedureArg>& args() const { return args_; }
    std::size_t argCount() const { return args_.size(); }

    // Named arguments compare without regard to case.
    bool has(std::string_view name) const;
    // The value of a named argument. A missing one fails like a server does:
    // "过程或函数 'P' 需要参数 '@Name'，但未提供该参数。"
    const Value& arg(std::string_view name) const;
    // The value of a named argument, or `fallback` when the caller did not pass it.
    Value argOr(std::string_view name, Value fallback) const;
    // The value of the i-th argument (0-based); fails like arg() when absent.
    const Value& argAt(std::size_t index) const;

    // Readers of named arguments with one rule for blanks: a missing argument
    // fails like arg(); null, empty text and text of spaces only are blank; text
    // is read without its surrounding spaces. A value that is not of the kind
    // asked for refuses the call: "参数 @Name 格式错误：<text>".
    long long intArg(std::string_view name) const;          // blank: 0
    std::string textArg(std::string_view name) const;       // blank: ""
    Currency moneyArg(std::string_view name) const;         // blank: 0
    std::optional<DateTime> dateArg(std::string_view name) const;  // blank: none; the date part only
    // An XML document in a text argument; blank or not well-formed refuses with
    // `refusal`.
    void xmlArg(std::string_view name, pugi::xml_document& out, const std::string& refusal) const;
    // True when the argument was passed and is blank.
    bool blankArg(std::string_view name) const;

    // Sets the value returned through an output argument. As on a server, an
    // argument the caller did not mark "out" (or did not pass) keeps its value.
    void setOutput(std::string_view name, Value value);
    bool wantsOutput(std::string_view name) const;

    // Rows returned to the caller (a query opened on the call reads them).
    void setResult(RowSet rows) { result_ = std::move(rows); hasResult_ = true; }
    bool hasResult() const { return hasResult_; }
    RowSet& result() { return result_; }
    std::vector<ProcedureArg>& mutableArgs() { return args_; }

private:
    const ProcedureArg* find(std::string_view name) const;

    Connection* connection_;
    std::string procedure_;
    std::vector<ProcedureArg> args_;
    RowSet result_;
    bool hasResult_ = false;
};

using Procedure = std::function<void(ProcedureCall&)>;

// How many times this process has started a procedure call again because the
// server ended its transaction for a deadlock or a serialization failure (a
// call is tried up to five times before the conflict is reported).
std::uint64_t serverConflictRetries();

// Thread-safe; names compare without regard to case.
class ProcedureRegistry {
public:
    static ProcedureRegistry& instance();

    // Registers a procedure, replacing one of the same name.
    void add(const std::string& name, Procedure procedure);
    bool remove(std::string_view name);
    // The procedure of that name, or an empty function.
    Procedure find(std::string_view name) const;
    std::vector<std::string> names() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::pair<std::string, Procedure>> byKey_;  // lower-case key
};

}  // namespace ks
