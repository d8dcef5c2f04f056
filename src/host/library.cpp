/*
 * Exposes the host to modules through a library object and a query object. The library forwards
 * each call to HostCore for the connection, options, scripts, parameters, logging, identifiers and
 * workstation details, converting strings between UTF-16 and UTF-8, with most calls wrapped in
 * guard. Query keeps one SQL text and, after Open, the whole result set in memory with a row
 * cursor; SetSQL, ExecSQL and Close drop that result. toVariant turns one result cell into the
 * variant handed to the module.
 */
#include "host/library.h"

#include "base/error.h"

namespace ks::host {

void toVariant(const Value& v, KsVariant& out) {
    // The variant is reset first, so fields a kind does not set hold their default instead of an
    // earlier value.
    out = KsVariant{};
    switch (v.kind()) {
        case Value::Kind::Null: out.Type = kVtNull; break;
        // True is stored as -1 and false as 0.
        case Value::Kind::Bool: out.Type = kVtBool; out.Int = v.asBool() ? -1 : 0; break;
        case Value::Kind::Int: out.Type = kVtInt; out.Int = v.asInt(); break;
        case Value::Kind::Double: out.Type = kVtFloat; out.Float = v.asDouble(); break;
        case Value::Kind::Currency: out.Type = kVtCurrency; out.Int = v.asCurrency().raw(); break;
        // A date-time leaves as a day count in Float.
        case Value::Kind::DateTime: out.Type = kVtDateTime; out.Float = v.asDateTime().toDays(); break;
        // Every other kind, strings included, is sent as a string built from its asString text.
        default:
            out.Str = allocString(utf8ToUtf16(v.asString()));
            out.Type = kVtString;
            break;
    }
}

namespace {

// As an extension it is the in-host kind: no module handle, no commands, no objects.
class Library final : public HostExtension<IKSLibrary3> {
public:
    explicit Library(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj,
                          {IKsUnknown::kIID, IKSInterface::kIID, IKSExtention::kIID, IKSLibrary::kIID,
                           IKSLibrary2::kIID, IKSLibrary3::kIID});
    }

    // IKSInterface
    KsResult GetVersion(double* v) override { return putOut(v, core_->options().libraryVersion); }
    KsResult GetName(KsStr* name) override { return guard([&] { return putString(name, u"KSLibrary"); }); }

    // IKSLibrary
    KsResult GetConnection(KsHandle* c) override {
        return putOut(c, static_cast<KsHandle>(core_->db().connection().sharedHandle()));
    }
    KsResult GetConnectionMode(std::int32_t* mode) override { return putOut(mode, core_->options().connectionMode); }
    KsResult GetConnectionString(KsStr* text) override {
        return guard([&] { return putUtf8(text, core_->connectionString()); });
    }
    KsResult GetDebugMode(KsBool* d) override { return putOut(d, toKsBool(core_->options().debugMode)); }
    // There is no resource module; the handle is always 0.
    KsResult GetResourceModule(KsHandle* m) override { return putOut(m, 0); }
    KsResult CreateQuery(IKSQuery** q) override {
        return guard([&] { return createQuery(core_).copyTo(q); });
    }
    KsResult CreateXMLDocument(IKSXMLDocument** d) override {
        return guard([&] { return core_->createXmlDocument().copyTo(d); });
    }
    KsResult GetScript(std::int32_t no, KsStr* text) override {
        return guard([&] { return putUtf8(text, core_->scripts().script(no)); });
    }
    KsResult ReadParameter(std::int32_t sys, std::int32_t prog, std::int32_t item, std::int32_t scope,
                           KsStr* value) override {
        return guard([&] {
            // Parameters are read for the signed-in user, so scope 1 looks at that user's own
            // value first.
            return putUtf8(value, core_->store().readParameter(sys, prog, item, scope, core_->user().id));
        });
    }
    KsResult SaveParameter(std::int32_t sys, std::int32_t prog, std::int32_t item, std::int32_t scope, KsStrIn name,
                           KsStrIn value, KsStrIn description, KsBool* saved) override {
        KS_CHECK_OUT(saved);
        *saved = kFalse;
        return guard([&] {
            // A refusal is an answer, not a failed call: kFalse and the reason.
            try {
                core_->store().saveParameter(sys, prog, item, scope, core_->user().id, fromAbi(name), fromAbi(value),
                                             fromAbi(description), core_->clock().now());
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                // The refusal text becomes the last error and the call still succeeds, with saved
                // left at kFalse.
                setError(e.what());
                return kOk;
            }
            *saved = kTrue;
            return kOk;
        });
    }
    KsResult GetResourceText(KsStrIn name, std::int32_t, KsStr* text) override {
        return guard([&] { return putUtf8(text, core_->resourceText(fromAbi(name))); });
    }
    KsResult GetLoginValue(KsStrIn name, KsStr* value) override {
        return guard([&] { return putUtf8(value, core_->loginValue(fromAbi(name))); });
    }
    KsResult WriteLog(std::int32_t level, KsStrIn module, KsStrIn source, KsStrIn text, KsStrIn action) override {
        return guard([&] {
            core_->writeLog(level, fromAbi(module), fromAbi(source), fromAbi(text), fromAbi(action));
            return kOk;
        });
    }
    KsResult EncryptText(KsStrIn key, KsStrIn text, KsStr* result) override {
        return guard([&] { return putUtf8(result, core_->encrypt(fromAbi(key), fromAbi(text))); });
    }
    // The third argument is ignored; kind is passed on to the spell coder unchanged.
    KsResult GetSpellCode(KsStrIn text, std::int32_t kind, std::int32_t, KsStr* code) override {
        return guard([&] { return putString(code, core_->spellCoder().code(viewIn(text), kind)); });
    }
    KsResult NewId(KsStrIn key, std::int32_t count, std::int32_t* id) override {
        KS_CHECK_OUT(id);
        return guard([&] {
            *id = core_->store().newId(fromAbi(key), count);
            return kOk;
        });
    }
    KsResult QueryValue(KsStrIn query, KsStr* text, std::int32_t* answer) override {
        KS_CHECK_OUT(text);
        KS_CHECK_OUT(answer);
        *text = nullptr;
        *answer = 0;
        return guard([&] {
            auto reply = core_->queryValue(fromAbi(query));
            if (!reply) return kOk;
            putUtf8(text, *reply);
            *answer = 1;
            return kOk;
        });
    }

    // IKSLibrary2
    KsResult GetHostName(KsStr* name) override {
        return guard([&] { return putUtf8(name, core_->workstation().name); });
    }
    KsResult GetHostIp(KsStr* ip) override { return guard([&] { return putUtf8(ip, core_->workstation().ip); }); }
    KsResult GetHostMac(KsStr* mac) override {
        return guard([&] { return putUtf8(mac, core_->workstation().mac); });
    }

    // IKSLibrary3: the read replica when the options name one, else none.
    KsResult GetSlaveConnection(KsHandle* c) override {
        // Handle 0 when the host has no replica.
        return putOut(c, core_->replica() ? static_cast<KsHandle>(core_->replica()->sharedHandle()) : KsHandle{0});
    }

private:
    std::shared_ptr<HostCore> core_;
};

// Holds one SQL text and one in-memory result. The cursor only moves forward and is reset only
// through closeResult.
class Query final : public RefCounted<IKSQuery> {
public:
    explicit Query(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSQuery::kIID});
    }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }
    KsResult SetSQL(KsStrIn sql) override {
        return guard([&] {
            sql_ = fromAbi(sql);
            // Changing the SQL drops any open result, so fields of the old query cannot be read
            // under the new text.
            closeResult();
            return kOk;
        });
    }
    KsResult Open() override {
        return guard([&] {
            closeResult();
            // closeResult runs before the query, so if run throws, open_ stays false and reads
            // fail instead of returning old rows.
            result_ = core_->db().run(sql_);
            open_ = true;
            return kOk;
        });
    }
    KsResult ExecSQL(std::int32_t* rows) override {
        KS_CHECK_OUT(rows);
        return guard([&] {
            closeResult();
            long long affected = 0;
            core_->db().connection().execute(sql_, nullptr, false, &affected);
            *rows = static_cast<std::int32_t>(affected);
            return kOk;
        });
    }
    KsResult Close() override {
        closeResult();
        return kOk;
    }
    // Eof is true before any Open, after Close, and once Next has passed the last row; an empty
    // result is at Eof right after Open.
    KsResult GetEof(KsBool* eof) override { return putOut(eof, toKsBool(!open_ || row_ >= result_.rows.size())); }
    KsResult Next() override {
        // Next stops one past the last row, so calling it at Eof does nothing.
        if (open_ && row_ < result_.rows.size()) ++row_;
        return kOk;
    }
    KsResult GetFieldCount(std::int32_t* count) override {
        // Counts columns of the current result, which is 0 before Open and after Close.
        return putOut(count, static_cast<std::int32_t>(result_.columns.size()));
    }
    KsResult GetFieldName(std::int32_t index, KsStr* name) override {
        return guard([&] { return putUtf8(name, result_.columns.at(checkedIndex(index))); });
    }
    KsResult GetFieldValue(KsStrIn name, KsVariant* value) override {
        KS_CHECK_OUT(value);
        return guard([&] {
            const std::string n = fromAbi(name);
            // Columns are matched without regard to case and the first match wins; an unknown name
            // fails with a message.
            for (std::size_t i = 0; i < result_.columns.size(); ++i)
                if (equalsIgnoreCase(result_.columns[i], n)) return valueAt(i, *value);
            throw Error("字段 " + n + " 不存在.");
        });
    }
    KsResult GetFieldValueAt(std::int32_t index, KsVariant* value) override {
        KS_CHECK_OUT(value);
        return guard([&] { return valueAt(checkedIndex(index), *value); });
    }

private:
    void closeResult() {
        result_ = {};
        row_ = 0;
        open_ = false;
    }
    std::size_t checkedIndex(std::int32_t index) const {
        // Rejects negative indexes and any at or beyond the column count, so index 3 fails when
        // there are 3 columns.
        if (index < 0 || static_cast<std::size_t>(index) >= result_.columns.size())
            throw Error("字段序号越界(" + std::to_string(index) + ").");
        return static_cast<std::size_t>(index);
    }
    KsResult valueAt(std::size_t column, KsVariant& out) {
        // A value can only be read from an open result positioned on a row, so a read at Eof
        // fails.
        if (!open_ || row_ >= result_.rows.size()) throw Error("数据集没有当前记录.");
        toVariant(result_.rows[row_][column], out);
        return kOk;
    }

    std::shared_ptr<HostCore> core_;
    std::string sql_;
    ResultSet result_;
    std::size_t row_ = 0;
    bool open_ = false;
};

}  // namespace

ComPtr<IKSLibrary3> createLibrary(std::shared_ptr<HostCore> core) {
    return ComPtr<IKSLibrary3>::adopt(new Library(std::move(core)));
}

// Each query made here shares the HostCore it is given, so it runs on that core's database.
ComPtr<IKSQuery> createQuery(std::shared_ptr<HostCore> core) {
    return ComPtr<IKSQuery>::adopt(new Query(std::move(core)));
}

}  // namespace ks::host
