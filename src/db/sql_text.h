#pragma once
// Reading command texts the way the provider does: ":Name" parameter tokens,
// procedure calls ("Exec Name :a , :b out") and the conditional rollback.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"

namespace ks::sql {

struct ParsedParam {
    std::string name;    // as first written, without the colon
    bool output = false; // followed by "out" / "output" somewhere in the text
};

struct ParsedSql {
    // The text to prepare: every token replaced by "?N" (N = 1-based index of its
    // parameter), "::" reduced to ":".
    std::string text;
    // Distinct parameters in order of first appearance; names compare without
    // regard to case, so ":ID" and ":id" are one parameter.
    std::vector<ParsedParam> params;
};

// Finds ":Name" tokens outside string literals, quoted identifiers and comments.
// A name is a run of letters, digits, '_' and non-ASCII bytes. "::" is an escaped
// colon, not a parameter.
ParsedSql parseParameters(std::string_view sql);

// One argument of a procedure call as written in the text.
struct ExecArg {
    bool isParam = false;  // ":Name" token
    std::string name;      // parameter name (isParam)
    Value literal;         // literal value (not isParam): number, 'text', N'text', NULL
    bool output = false;   // followed by "out" / "output"
};

struct ExecCall {
    std::string procedure;  // without schema or brackets
    std::vector<ExecArg> args;
};

// Recognises "Exec[ute] Name [arg {, arg}] [;]" with any whitespace and comments.
// Returns nothing when the text is not a procedure call. Throws ks::Error when it
// starts like one but cannot be read.
std::optional<ExecCall> parseExec(std::string_view sql);

// True for "IF @@TRANCOUNT>0 ROLLBACK TRAN" in any case and spacing (also
// "ROLLBACK", "ROLLBACK TRANSACTION", a trailing ';' and comments).
bool isConditionalRollback(std::string_view sql);

// The end of the quoted text ('...' or "...", doubled quotes inside) or the
// comment (-- to the line's end, /* */) that starts at i; i when none does.
std::size_t skipQuotedOrComment(std::string_view sql, std::size_t i);

// True when the text holds only blanks and comments.
bool isBlank(std::string_view sql);

// Case-insensitive comparison of ASCII names (non-ASCII bytes compare exactly).
bool sameName(std::string_view a, std::string_view b);

}  // namespace ks::sql
