#include "module/data/dataset_filter.h"

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/text_codec.h"
#include "module/data/text_pattern.h"

namespace ksc {

namespace {

struct Token {
    enum Kind { End, Name, Text, Number, Symbol } kind = End;
    std::string text;
};

std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    auto fail = [&](const std::string& what) { throw ks::Error("过滤条件错误: " + what + " (" + std::string(s) + ")"); };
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
    int field = -1;
    ks::Value constant;
    ks::Value get(const ks::MemTable& t) const { return field >= 0 ? t.value(static_cast<std::size_t>(field)) : constant; }
};

using Node = std::function<bool(const ks::MemTable&)>;

class Parser {
public:
    Parser(const ks::MemTable& table, std::string_view source) : table_(table), source_(source), toks_(Tokenize(source)) {}

    Node parse() {
        Node n = orExpr();
        if (peek().kind != Token::End) fail("多余的内容 " + peek().text);
        return n;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw ks::Error("过滤条件错误: " + what + " (" + std::string(source_) + ")");
    }
    const Token& peek() const { return toks_[pos_]; }
    Token take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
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

    Node orExpr() {
        Node left = andExpr();
        while (keyword("OR")) {
            Node right = andExpr();
            left = [l = std::move(left), r = std::move(right)](const ks::MemTable& t) { return l(t) || r(t); };
        }
        return left;
    }
    Node andExpr() {
        Node left = factor();
        while (keyword("AND")) {
            Node right = factor();
            left = [l = std::move(left), r = std::move(right)](const ks::MemTable& t) { return l(t) && r(t); };
        }
        return left;
    }
    Node factor() {
        if (keyword("NOT")) {
            Node inner = factor();
            return [n = std::move(inner)](const ks::MemTable& t) { return !n(t); };
        }
        if (symbol("(")) {
            Node inner = orExpr();
            if (!symbol(")")) fail("缺少 )");
            return inner;
        }
        return comparison();
    }

    Operand operand() {
        Token tok = take();
        Operand o;
        switch (tok.kind) {
            case Token::Text: o.constant = ks::Value(tok.text); break;
            case Token::Number:
                if (tok.text.find('.') != std::string::npos)
                    o.constant = ks::Value(std::stod(tok.text));
                else
                    o.constant = ks::Value(static_cast<long long>(std::stoll(tok.text)));
                break;
            case Token::Name:
                if (ks::toUpperAscii(tok.text) == "NULL") break;
                o.field = table_.fieldIndex(tok.text);
                if (o.field < 0) fail("字段名[" + tok.text + "]不存在");
                break;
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
                } catch (const ks::Error&) {
                    fail("值 " + constant.constant.asString() + " 与字段类型不符");
                }
            }
        };
        convert(a, b);
        convert(b, a);
    }

    Node comparison() {
        Operand left = operand();
        if (keyword("IS")) {
            const bool negate = keyword("NOT");
            if (!keyword("NULL")) fail("IS 之后应为 NULL");
            return [left, negate](const ks::MemTable& t) { return left.get(t).isNull() != negate; };
        }
        const bool notLike = keyword("NOT");
        if (keyword("LIKE")) {
            Operand right = operand();
            return [left, right, notLike](const ks::MemTable& t) {
                const ks::Value a = left.get(t), b = right.get(t);
                if (a.isNull() || b.isNull()) return false;
                return MatchPattern(a.asString(), b.asString()) != notLike;
            };
        }
        if (notLike) fail("NOT 之后应为 LIKE");
        if (peek().kind != Token::Symbol || peek().text == "(" || peek().text == ")") fail("缺少比较运算符");
        const std::string op = take().text;
        Operand right = operand();
        align(left, right);
        return [left, right, op](const ks::MemTable& t) {
            const ks::Value a = left.get(t), b = right.get(t);
            if (a.isNull() || b.isNull()) return false;
            const int c = ks::Value::compare(a, b);
            if (op == "=") return c == 0;
            if (op == "<>" || op == "!=") return c != 0;
            if (op == "<") return c < 0;
            if (op == ">") return c > 0;
            if (op == "<=") return c <= 0;
            return c >= 0;
        };
    }

    const ks::MemTable& table_;
    std::string_view source_;
    std::vector<Token> toks_;
    std::size_t pos_ = 0;
};

}  // namespace

ks::MemTable::Filter CompileFilter(const ks::MemTable& table, std::string_view expression) {
    bool blank = true;
    for (char c : expression)
        if (!std::isspace(static_cast<unsigned char>(c))) blank = false;
    if (blank) return [](const ks::MemTable&) { return true; };
    return Parser(table, expression).parse();
}

}  // namespace ksc
