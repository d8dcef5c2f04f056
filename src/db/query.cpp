/*
 * A Query runs a command text through Connection::execute and keeps the resulting row source as a
 * forward cursor. It is already positioned on the first row once it opens. Whenever rows_ is null,
 * eof_ is true. setSql and attach both close the cursor first. rows() hands out an adapter that
 * moves this same cursor instead of opening another one.
 */
#include "db/query.h"

#include "base/error.h"
#include "db/sql_text.h"

namespace ks {

// Forwards the query's rows starting with its current one.
class Query::Remaining final : public RowSource {
public:
    explicit Remaining(Query& q) : q_(q) {}
    const std::vector<FieldDef>& fields() const override { return q_.fields(); }
    // The first call does not advance, because attach has already read the query's current row; it
    // only reports whether that row exists.
    bool next() override {
        if (!started_) {
            started_ = true;
            return !q_.eof();
        }
        q_.next();
        return !q_.eof();
    }
    Value value(std::size_t column) const override { return q_.field(column); }

private:
    Query& q_;
    bool started_ = false;
};

namespace {
const std::vector<FieldDef> kNoFields;
}

// The timeout is copied once, here. A connection set later by setConnection does not change it.
Query::Query(Connection* connection, bool paramCheck) : connection_(connection), paramCheck_(paramCheck) {
    if (connection) commandTimeout_ = connection->commandTimeout();
}

Query::~Query() = default;

void Query::setConnection(Connection* connection) { connection_ = connection; }

// Rebuilds the parameter list from the text. This also closes the query and discards any values
// that were already set.
void Query::setParamCheck(bool on) {
    paramCheck_ = on;
    setSql(sql_);
}

// Every parameter starts with type Unknown. A token followed by "out" becomes input/output.
void Query::setSql(std::string text) {
    close();
    sql_ = std::move(text);
    params_.clear();
    if (!paramCheck_) return;
    for (const auto& p : sql::parseParameters(sql_).params)
        params_.add(p.name, FieldType::Unknown, p.output ? ParamDirection::InputOutput : ParamDirection::Input);
}

void Query::open() {
    close();
    if (!connection_) throw Error("查询没有指定数据库连接。");
    long long affected = 0;
    // Parameters are passed only when paramCheck is on; otherwise the text goes as written.
    auto rows = connection_->execute(sql_, paramCheck_ ? &params_ : nullptr, true, &affected, commandTimeout_);
    rowsAffected_ = affected;
    attach(std::move(rows));
}

long long Query::execSql() {
    close();
    if (!connection_) throw Error("查询没有指定数据库连接。");
    long long affected = 0;
    connection_->execute(sql_, paramCheck_ ? &params_ : nullptr, false, &affected, commandTimeout_);
    rowsAffected_ = affected;
    return affected;
}

// With a client cursor, every row is copied into a RowSet before anything is kept, which releases
// the source that produced them.
void Query::attach(std::unique_ptr<RowSource> rows) {
    close();
    if (!rows) return;
    if (clientCursor_) rows = RowSet::intoSource(RowSet::from(*rows));
    rows_ = std::move(rows);
    eof_ = !rows_->next();
}

// Clearing remaining_ ends any row source handed out by rows().
void Query::close() {
    remaining_.reset();
    rows_.reset();
    eof_ = true;
}

void Query::next() {
    if (!rows_ || eof_) return;
    eof_ = !rows_->next();
}

const std::vector<FieldDef>& Query::fields() const { return rows_ ? rows_->fields() : kNoFields; }

int Query::fieldIndex(std::string_view name) const {
    const auto& f = fields();
    for (std::size_t i = 0; i < f.size(); ++i)
        if (sql::sameName(f[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Gives an empty Value when there is no current row.
Value Query::field(std::size_t column) const {
    if (!rows_ || eof_) return {};
    return rows_->value(column);
}

Value Query::fieldByName(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw Error("字段 '" + std::string(name) + "' 不存在。");
    return field(static_cast<std::size_t>(i));
}

// Each call replaces the previous adapter, so a reference taken from an earlier call stops being
// valid.
RowSource& Query::rows() {
    remaining_ = std::make_unique<Remaining>(*this);
    return *remaining_;
}

}  // namespace ks
