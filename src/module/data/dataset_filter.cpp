/*
 * Compiles a textual filter expression against a table's fields into a predicate that the table
 * calls to test records. Tokenize splits the text into names, quoted texts, numbers and symbols.
 * Parser then builds a Node tree by recursive descent: OR over AND, over NOT or parentheses, over
 * single comparisons. While parsing, field names are resolved to indexes and constants are
 * converted to their field's type, so Evaluate only reads values through the table and compares
 * them. Any refusal throws ks::Error carrying the start of the expression. The expression's length
 * and nesting are bounded by kMaxFilterLength and kMaxFilterDepth.
 */
#include "module/data/dataset_filter.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/data/text_pattern.h"

namespace ksc {

namespace {

// The refusal of an expression: what is wrong and, for a long one, its start.
[[noreturn]] void FilterError(const std::string& what, std::string_view source) {
    // Only the first 80 bytes are shown. When the text is cut, trailing UTF-8 continuation bytes
    // and then one lead byte are dropped, so the shown text never ends inside a character; a
    // multibyte character that ends exactly at the cut is dropped as well.
    constexpr std::size_t kShown = 80;
    std::string shown(source.substr(0, kShown));
    if (source.size() > kShown) {
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
        if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
        shown += "...";
    }
    throw ks::Error("过滤条件错误: " + what + " (" + shown + ")");
}

// For Text the value is the unquoted content, for a bracketed Name the text inside the brackets,
// and for Symbol the operator itself.
struct Token {
    enum Kind { End, Name, Text, Number, Symbol } kind = End;
    std::string text;
};

// The list always ends with one End token, which the parser relies on so that peek and take never
// run past the tokens.
std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    auto fail = [&](const std::string& what) { FilterError(what, s); };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\'') {
            std::string text;
            for (++i;; ++i) {
                if (i >= s.size()) fail("缺少结束的引号");
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        text += '\'';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i];
            }
            out.push_back({Token::Text, text});
        } else if (c == '[') {
            const std::size_t end = s.find(']', i);
            if (end == std::string_view::npos) fail("缺少 ]");
            out.push_back({Token::Name, std::string(s.substr(i + 1, end - i - 1))});
            i = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t j = i + 1;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
            out.push_back({Token::Number, std::string(s.substr(i, j - i))});
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            std::size_t j = i + 1;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' ||
                                    static_cast<unsigned char>(s[j]) >= 0x80))
                ++j;
            out.push_back({Token::Name, std::string(s.substr(i, j - i))});
            i = j;
        } else {
            // Two-character operators come first so that "<=" is not read as "<" followed by "=".
            static const char* const symbols[] = {"<>", "!=", "<=", ">=", "=", "<", ">", "(", ")"};
            bool matched = false;
            for (const char* sym : symbols) {
                const std::string_view v(sym);
                if (s.substr(i, v.size()) == v) {
                    out.push_back({Token::Symbol, std::string(v)});
                    i += v.size();
                    matched = true;
                    break;
                }
            }
            if (!matched) fail(std::string("无法识别的字符 ") + c);
        }
    }
    out.push_back({Token::End, {}});
    return out;
}

// An operand: a field of the table or a constant.
struct Operand {
    // An index of 0 or more refers to a field. -1 means the constant, which stays a null Value for
    // NULL.
    int field = -1;
    ks::Value constant;
    ks::Value get(const ks::MemTable& t) const { return field >= 0 ? t.value(static_cast<std::size_t>(field)) : constant; }
};

// The compiled expression. AND and OR keep their terms in a list, so a long
// chain of terms is a loop and not a deep tree; only parentheses and NOT nest,
// and the parser bounds how deep.
struct Node {
    enum Kind { Or, And, Not, Compare, IsNull, Like } kind = Compare;
    std::vector<Node> terms;  // Or, And: the terms; Not: the one negated term
    // Compare and Like use both operands; IsNull uses only left.
    Operand left, right;
    std::string op;       // Compare
    bool negate = false;  // IsNull: IS NOT NULL; Like: NOT LIKE
};

// OR and AND stop at the first term that decides the result. A null on either side makes Compare
// and Like false, so NOT over them is true. For example, with Price null, "Price > 5" is false and
// "NOT Price > 5" is true.
bool Evaluate(const Node& n, const ks::MemTable& t) {
    switch (n.kind) {
        case Node::Or:
            for (const Node& term : n.terms)
                if (Evaluate(term, t)) return true;
            return false;
        case Node::And:
            for (const Node& term : n.terms)
                if (!Evaluate(term, t)) return false;
            return true;
        case Node::Not: return !Evaluate(n.terms.front(), t);
        case Node::IsNull: return n.left.get(t).isNull() != n.negate;
        case Node::Like: {
            const ks::Value a = n.left.get(t), b = n.right.get(t);
            if (a.isNull() || b.isNull()) return false;
            return MatchPattern(a.asString(), b.asString()) != n.negate;
        }
        case Node::Compare: break;
    }
    const ks::Value a = n.left.get(t), b = n.right.get(t);
    if (a.isNull() || b.isNull()) return false;
    const int c = ks::Value::compare(a, b);
    if (n.op == "=") return c == 0;
    if (n.op == "<>" || n.op == "!=") return c != 0;
    if (n.op == "<") return c < 0;
    if (n.op == ">") return c > 0;
    if (n.op == "<=") return c <= 0;
    // Only ">=" remains, since the tokenizer yields no other symbols and comparison refuses
    // parentheses as operators.
    return c >= 0;
}

// A number written as digits with at most one decimal point between digits, and
// a value its type can hold; anything else is refused, not read in part.
std::optional<ks::Value> ParseNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const std::size_t point = text.find('.');
    if (point == std::string::npos) {
        long long v = 0;
        auto [ptr, ec] = std::from_chars(begin, end, v);
        if (ec != std::errc() || ptr != end) return std::nullopt;
        return ks::Value(v);
    }
    const std::size_t digitsFrom = text[0] == '-' ? 1 : 0;
    if (point == digitsFrom || point + 1 == text.size() || text.find('.', point + 1) != std::string::npos)
        return std::nullopt;
    double v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return ks::Value(v);
}

class Parser {
public:
    Parser(const ks::MemTable& table, std::string_view source) : table_(table), source_(source), toks_(Tokenize(source)) {}

    Node parse() {
        Node n = orExpr();
        if (peek().kind != Token::End) fail("多余的内容 " + peek().text);
        return n;
    }

private:
    [[noreturn]] void fail(const std::string& what) const { FilterError(what, source_); }
    const Token& peek() const { return toks_[pos_]; }
    // take never moves past End, so taking again at the end keeps returning End.
    Token take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
    // Matching ignores ASCII case, and the token is consumed only when it matches.
    bool keyword(const char* word) {
        if (peek().kind == Token::Name && ks::toUpperAscii(peek().text) == word) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool symbol(const char* sym) {
        if (peek().kind == Token::Symbol && peek().text == sym) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Terms joined by one operator; a single term stands for itself.
    template <class Next>
    Node list(Node::Kind kind, const char* word, Next next) {
        Node first = (this->*next)();
        if (peek().kind != Token::Name || ks::toUpperAscii(peek().text) != word) return first;
        Node n;
        n.kind = kind;
        n.terms.push_back(std::move(first));
        while (keyword(word)) n.terms.push_back((this->*next)());
        return n;
    }
    Node orExpr() { return list(Node::Or, "OR", &Parser::andExpr); }
    Node andExpr() { return list(Node::And, "AND", &Parser::factor); }

    Node factor() {
        const bool negated = peek().kind == Token::Name && ks::toUpperAscii(peek().text) == "NOT";
        if (negated || (peek().kind == Token::Symbol && peek().text == "(")) {
            // Each NOT or opening parenthesis counts one level, and the level is released on
            // return, so "NOT NOT a=1" reaches depth 2. This bound limits the recursion of both
            // the parser and Evaluate.
            if (++depth_ > kMaxFilterDepth)
                fail("括号和 NOT 的嵌套超过 " + std::to_string(kMaxFilterDepth) + " 层");
            Node inner;
            if (keyword("NOT")) {
                inner.kind = Node::Not;
                inner.terms.push_back(factor());
            } else {
                // The branch was entered on "(" if not on NOT, so this always consumes it.
                symbol("(");
                inner = orExpr();
                if (!symbol(")")) fail("缺少 )");
            }
            --depth_;
            return inner;
        }
        return comparison();
    }

    Operand operand() {
        Token tok = take();
        Operand o;
        switch (tok.kind) {
            case Token::Text: o.constant = ks::Value(tok.text); break;
            case Token::Number: {
                std::optional<ks::Value> v = ParseNumber(tok.text);
                if (!v) fail("无效的数值 " + tok.text);
                o.constant = std::move(*v);
                break;
            }
            case Token::Name:
                // A bracketed [NULL] is also a Name token and likewise reads as the null constant.
                if (ks::toUpperAscii(tok.text) == "NULL") break;
                o.field = table_.fieldIndex(tok.text);
                if (o.field < 0) fail("字段名[" + tok.text + "]不存在");
                break;
            // Running out of tokens and meeting an unexpected token are reported with different
            // messages.
            default: fail(tok.kind == Token::End ? std::string("条件不完整") : "意外的 " + tok.text);
        }
        return o;
    }

    // A constant compared with a field takes the field's type.
    void align(Operand& a, Operand& b) const {
        auto convert = [&](const Operand& field, Operand& constant) {
            if (field.field >= 0 && constant.field < 0 && !constant.constant.isNull()) {
                try {
                    constant.constant = constant.constant.convertTo(table_.field(static_cast<std::size_t>(field.field)).type());
                } catch (const std::exception&) {
                    fail("值 " + constant.constant.asString() + " 与字段类型不符");
                }
            }
        };
        convert(a, b);
        convert(b, a);
    }

    // Accepts x IS [NOT] NULL, x [NOT] LIKE y, or x op y. LIKE operands are not aligned, since
    // Evaluate matches their asString text.
    Node comparison() {
        Node n;
        n.left = operand();
        if (keyword("IS")) {
            n.kind = Node::IsNull;
            n.negate = keyword("NOT");
            if (!keyword("NULL")) fail("IS 之后应为 NULL");
            return n;
        }
        n.negate = keyword("NOT");
        if (keyword("LIKE")) {
            n.kind = Node::Like;
            n.right = operand();
            return n;
        }
        if (n.negate) fail("NOT 之后应为 LIKE");
        // With the parentheses excluded, every symbol the tokenizer yields here is a comparison
        // operator.
        if (peek().kind != Token::Symbol || peek().text == "(" || peek().text == ")") fail("缺少比较运算符");
        n.kind = Node::Compare;
        n.op = take().text;
        n.right = operand();
        align(n.left, n.right);
        return n;
    }

    const ks::MemTable& table_;
    std::string_view source_;
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
    // Current nesting of NOT and parentheses, checked against kMaxFilterDepth.
    int depth_ = 0;
};

}  // namespace

ks::MemTable::Filter CompileFilter(const ks::MemTable& table, std::string_view expression) {
    // Length is checked before any tokenizing, so an over-long expression is refused without being
    // scanned.
    if (expression.size() > kMaxFilterLength)
        FilterError("条件长度 " + std::to_string(expression.size()) + " 字节超过 " + std::to_string(kMaxFilterLength) +
                        " 字节",
                    expression);
    bool blank = true;
    for (char c : expression)
        if (!std::isspace(static_cast<unsigned char>(c))) blank = false;
    // An empty or all-whitespace expression compiles to a predicate that accepts every record.
    if (blank) return [](const ks::MemTable&) { return true; };
    // The tree is parsed once and shared, so copies of the returned Filter share one tree. A parse
    // error throws out of CompileFilter before anything is returned.
    auto root = std::make_shared<const Node>(Parser(table, expression).parse());
    return [root](const ks::MemTable& t) { return Evaluate(*root, t); };
}

}  // namespace ksc
