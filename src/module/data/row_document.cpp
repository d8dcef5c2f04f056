#include "module/data/row_document.h"

#include <charconv>
#include <cmath>

#include "base/error.h"
#include "base/hex.h"
#include "base/text_codec.h"
#include "kestrel/strings.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

const char* const kAssignFailed = "XML节点赋值失败.";

// A new interface string of UTF-8 text; ASCII text widens directly.
ks::KsStr allocText(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return ks::allocString(ks::utf8ToUtf16(text));
    ks::KsStr s = ks::allocString(nullptr, text.size());
    for (std::size_t i = 0; i < text.size(); ++i) s[i] = static_cast<char16_t>(text[i]);
    return s;
}

// UTF-16 text as UTF-8 in one sized pass (a row document is megabytes of
// mostly ASCII); a lone surrogate is reported by the checked conversion.
std::string toUtf8(std::u16string_view text) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u < 0x80) bytes += 1;
        else if (u < 0x800) bytes += 2;
        else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            return ks::utf16ToUtf8(text);  // throws, naming the position
        } else {
            bytes += 3;
        }
    }
    std::string out(bytes, '\0');
    char* p = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (u < 0x80) {
            *p++ = static_cast<char>(u);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF) u = 0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (u < 0x800) {
            *p++ = static_cast<char>(0xC0 | (u >> 6));
        } else if (u < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (u >> 12));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (u >> 18));
            *p++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        *p++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

// A typed value handed to the document; owns its string.
class Variant {
public:
    explicit Variant(const ks::Value& v) {
        v_.Type = ks::kVtNull;
        v_.Reserved1 = 0;
        v_.Reserved2 = 0;
        v_.Int = 0;
        switch (v.kind()) {
            case ks::Value::Kind::Null: break;
            case ks::Value::Kind::Bool:
                v_.Type = ks::kVtBool;
                v_.Int = v.asBool() ? -1 : 0;
                break;
            case ks::Value::Kind::Int:
                v_.Type = ks::kVtInt;
                v_.Int = v.asInt();
                break;
            case ks::Value::Kind::Double:
                v_.Type = ks::kVtFloat;
                v_.Float = v.asDouble();
                break;
            case ks::Value::Kind::Currency:
                v_.Type = ks::kVtCurrency;
                v_.Int = v.asCurrency().raw();
                break;
            case ks::Value::Kind::DateTime:
                v_.Type = ks::kVtDateTime;
                v_.Float = v.asDateTime().toDays();
                break;
            case ks::Value::Kind::Text:
                v_.Str = allocText(v.text());
                v_.Type = ks::kVtString;
                break;
            case ks::Value::Kind::Bytes:
                v_.Str = allocText(ks::toHex(v.asBytes()));
                v_.Type = ks::kVtString;
                break;
        }
    }
    ~Variant() { ks::variantClear(v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    const ks::KsVariant* get() const { return &v_; }

private:
    ks::KsVariant v_;
};

template <class T>
std::string lastError(T* obj) {
    ks::KsString text;
    if (obj && ks::succeeded(obj->GetLastError(text.put()))) return toUtf8(text.view());
    return {};
}

[[noreturn]] void refused(const std::string& reason) { throw ks::Error(kAssignFailed + reason); }

// The text an element carries for a value (the element form of a row).
std::string ElementText(const ks::Value& v) {
    char buf[64];
    switch (v.kind()) {
        case ks::Value::Kind::Bool: return v.asBool() ? "1" : "0";
        case ks::Value::Kind::Double: {
            auto r = std::to_chars(buf, buf + sizeof buf, v.asDouble());
            return std::string(buf, r.ptr);
        }
        default: return v.asString();
    }
}

void addElement(ks::IKSXMLDocument* doc, ks::TKSXMLNode* parent, const char16_t* name, const std::string& text) {
    ks::ComPtr<ks::TKSXMLNode> child;
    if (ks::failed(doc->AddChild(parent, name, child.put())) || !child) refused(lastError(doc));
    ks::KsString t(ks::utf8ToUtf16(text));
    if (ks::failed(child->SetText(t.in()))) refused(lastError(child.get()));
}

void setAttribute(ks::TKSXMLNode* node, const char16_t* name, const ks::Value& v) {
    Variant var(v);
    if (ks::failed(node->SetAttribute(name, var.get()))) refused(lastError(node));
}

std::string libraryText(ks::KsResult (ks::IKSLibrary2::*method)(ks::KsStr*)) {
    ks::IKSLibrary2* lib = KsApp().Library();
    if (!lib) return {};
    ks::KsString text;
    if (ks::failed((lib->*method)(text.put()))) return {};
    return ks::utf16ToUtf8(text.view());
}

}  // namespace

ks::Value RowDocumentValue(const ks::Field& field) {
    const ks::Value& v = field.value();
    if (v.isNull()) return {};
    switch (field.type()) {
        case ks::FieldType::Date:
        case ks::FieldType::Time:
        case ks::FieldType::DateTime:
            if (v.kind() == ks::Value::Kind::Text && v.text().empty()) return {};
            return ks::Value(v.asDateTime().toMsText());
        case ks::FieldType::Currency: return ks::Value(v.asCurrency().toDouble());
        case ks::FieldType::Blob:
        case ks::FieldType::Graphic:
            if (v.kind() == ks::Value::Kind::Bytes) return ks::Value(ks::toHex(v.asBytes()));
            return ks::Value(ks::toHex(v.asString()));
        default: return v;
    }
}

void AppendRows(ks::MemTable& DataSet, ks::IKSXMLDocument* Document, std::string_view SectionPath, bool VisibleOnly,
                bool AdvanceAfterLimit, int RowLimit, bool AsAttributes, std::string_view RowName,
                const std::vector<std::string>& FieldNames) {
    if (!DataSet.active()) throw ks::Error("源数据集未打开.");
    ks::ComPtr<ks::TKSXMLNode> section;
    if (Document) {
        ks::KsString path(ks::utf8ToUtf16(SectionPath));
        if (ks::failed(Document->ForceNode(path.in(), section.put()))) section = nullptr;
    }
    if (!section) throw ks::Error("创建XML数据集节点失败.");

    struct Column {
        std::size_t index;
        std::u16string name;
        bool converted;  // the written value differs from the field's own
    };
    auto column = [](const ks::Field& f) {
        const ks::FieldType t = f.type();
        const bool converted = ks::isDateType(t) || ks::isBinaryType(t) || t == ks::FieldType::Currency;
        return Column{f.index(), ks::utf8ToUtf16(f.name()), converted};
    };
    std::vector<Column> columns;
    if (FieldNames.empty()) {
        for (std::size_t i = 0; i < DataSet.fieldCount(); ++i) columns.push_back(column(DataSet.field(i)));
    } else {
        for (const auto& name : FieldNames)
            if (const ks::Field* f = DataSet.findField(name)) columns.push_back(column(*f));
    }
    const std::u16string rowName = ks::utf8ToUtf16(RowName);

    // With RowLimit 0 the table returns to the current row, even after a failure.
    struct Restore {
        ks::MemTable* table;
        ks::Bookmark mark;
        ~Restore() {
            if (!table) return;
            try {
                table->gotoBookmark(mark);
            } catch (...) {
            }
        }
    } restore{RowLimit == 0 && !DataSet.isEmpty() ? &DataSet : nullptr, DataSet.isEmpty() ? ks::Bookmark{} : DataSet.bookmark()};
    if (RowLimit == 0) DataSet.first();

    int number = 0;
    while (!DataSet.eof() && !DataSet.isEmpty()) {
        ++number;
        ks::ComPtr<ks::TKSXMLNode> row;
        if (ks::failed(Document->AddChild(section.get(), rowName.c_str(), row.put())) || !row)
            refused(lastError(Document));
        if (AsAttributes) setAttribute(row.get(), u"RecordID", ks::Value(number));
        else addElement(Document, row.get(), u"RecordID", std::to_string(number));
        for (const Column& c : columns) {
            const ks::Field& field = DataSet.field(c.index);
            if (VisibleOnly && !field.visible()) continue;
            if (field.isNull()) continue;
            // Fields written as they are need no converted copy.
            ks::Value converted;
            const ks::Value* v = &field.value();
            if (c.converted) {
                converted = RowDocumentValue(field);
                if (converted.isNull()) continue;
                v = &converted;
            }
            if (AsAttributes) setAttribute(row.get(), c.name.c_str(), *v);
            else addElement(Document, row.get(), c.name.c_str(), ElementText(*v));
        }
        if (RowLimit > 0 && number >= RowLimit) {
            if (AdvanceAfterLimit) DataSet.next();
            break;
        }
        DataSet.next();
    }
}

void AppendOperInfo(ks::IKSXMLDocument* Document) {
    if (!Document) throw ks::Error("创建XML文档管理接口失败.");
    ks::ComPtr<ks::TKSXMLNode> root;
    if (ks::failed(Document->GetDocumentElement(root.put())) || !root) refused(lastError(Document));
    ks::ComPtr<ks::TKSXMLNode> info;
    if (ks::failed(Document->AddChild(root.get(), u"OperInfo", info.put())) || !info) refused(lastError(Document));

    TKsApplication& app = KsApp();
    const TUserInfo user = app.GetUserInfo();
    auto text = [&](const char16_t* name, const std::string& value) { setAttribute(info.get(), name, ks::Value(value)); };
    setAttribute(info.get(), u"UserId", ks::Value(user.UserId));
    text(u"UserCode", user.UserCode);
    text(u"UserName", user.UserName);
    text(u"UserLoginDate", user.LoginDate.toDateTimeText());
    text(u"HostName", libraryText(&ks::IKSLibrary2::GetHostName));
    text(u"HostIp", libraryText(&ks::IKSLibrary2::GetHostIp));
    text(u"HostMac", libraryText(&ks::IKSLibrary2::GetHostMac));
    for (const char* name : {"EmpId", "EmpNo", "EmpName", "DeptId", "DeptNo", "DeptName"})
        text(ks::utf8ToUtf16(name).c_str(), app.GetLoginValue(name));
    text(u"FileVer", TKsApplication::GetVersionText(false));
    if (app.GetLoginValue("ProxyLogin") == "1") {
        text(u"ProxyEmpNo", app.GetLoginValue("ProxyEmpNo"));
        text(u"ProxyEmpName", app.GetLoginValue("ProxyEmpName"));
    }
}

ks::ComPtr<ks::IKSXMLDocument> NewRowDocument(std::string_view RootName) {
    ks::ComPtr<ks::IKSXMLDocument> doc;
    if (KsAppExists() && KsApp().LibraryAttached()) doc = KsApp().CreateXMLDocument();
    if (!doc) throw ks::Error("创建XML文档管理接口失败.");
    ks::KsString root(ks::utf8ToUtf16(RootName));
    ks::KsBool done = ks::kFalse;
    if (ks::failed(doc->NewDocument(root.in(), &done)) || !ks::fromKsBool(done)) refused(lastError(doc.get()));
    return doc;
}

std::string RootXml(ks::IKSXMLDocument* Document) {
    if (!Document) return {};
    ks::ComPtr<ks::TKSXMLNode> root;
    if (ks::failed(Document->GetDocumentElement(root.put())) || !root) return {};
    ks::KsString text;
    if (ks::failed(root->GetXML(text.put()))) throw ks::Error(lastError(root.get()));
    return toUtf8(text.view());
}

}  // namespace ksc
