/*
 * Writes the rows of an in-memory table, and the operator's context, into a host XML document.
 * Every text passes through one InText buffer, a length-prefixed UTF-16 string reused from value
 * to value, so each pointer it yields is valid only until its next use. AppendRows resolves its
 * columns once and then, for each row, adds a row node with a RecordID. Fields go in either as
 * typed attributes (writeAttribute) or as child elements (RowDocumentValue, then ElementText). Any
 * refusal by the document throws "XML节点赋值失败." followed by that object's last error text, which may
 * be empty.
 */
#include "module/data/row_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/error.h"
#include "base/hex.h"
#include "base/text_codec.h"
#include "kestrel/strings.h"
#include "module/data/dataset_adapter.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {

const char* const kAssignFailed = "XML节点赋值失败.";

// Texts handed to the document for the length of one call, written into one
// buffer laid out as an interface string ([byte length][UTF-16][0]) and reused
// from value to value, so a row document allocates no string per value.
class InText {
public:
    // Room for the prefix plus 64 units, so short texts do not make the buffer grow again.
    InText() { units_.reserve(kPrefix + 64); }
    // Truncates to the prefix, appends the new text and writes its byte length. The returned
    // pointer, past the prefix, stays valid only until the next set or variant call.
    ks::KsStrIn set(std::string_view utf8) {
        units_.resize(kPrefix);
        ks::appendUtf16(units_, utf8);
        return finish(units_.size() - kPrefix);
    }
    // A string value of that text.
    const ks::KsVariant* variant(std::string_view utf8) {
        // The one member variant is reused, so a buffer yields one live variant at a time. Its
        // string points into units_ and is not owned by it.
        v_ = ks::KsVariant{};
        v_.Str = const_cast<char16_t*>(set(utf8));
        v_.Type = ks::kVtString;
        return &v_;
    }

private:
    // Two char16_t units hold the four bytes of the length.
    static constexpr std::size_t kPrefix = 2;  // the 32-bit byte length

    ks::KsStrIn finish(std::size_t units) {
        // Keeps units * 2 inside 32 bits. For example, 3 units give a byte length of 6.
        if (units > (UINT32_MAX / 2) - 2) throw std::bad_alloc();
        const auto bytes = static_cast<std::uint32_t>(units * 2);
        std::memcpy(units_.data(), &bytes, sizeof bytes);
        // c_str guarantees the terminating zero after the text.
        return units_.c_str() + kPrefix;
    }

    std::u16string units_;  // the length's two units, then the text
    ks::KsVariant v_{};
};

template <class T>
std::string lastError(T* obj) {
    // Answers an empty reason when the object is null or GetLastError itself fails.
    ks::KsString text;
    if (obj && ks::succeeded(obj->GetLastError(text.put()))) return ks::utf16ToUtf8(text.view());
    return {};
}

[[noreturn]] void refused(const std::string& reason) { throw ks::Error(kAssignFailed + reason); }

// The text an element carries for a value (the element form of a row).
std::string ElementText(const ks::Value& v) {
    // Booleans become "1"/"0". Doubles go through to_chars without a precision, giving the
    // shortest text that reads back to the same value.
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

void addElement(ks::IKSXMLDocument* doc, ks::TKSXMLNode* parent, const char16_t* name, const std::string& text,
                InText& buffer) {
    ks::ComPtr<ks::TKSXMLNode> child;
    // A call that succeeds but yields no child counts as a refusal too.
    if (ks::failed(doc->AddChild(parent, name, child.put())) || !child) refused(lastError(doc));
    if (ks::failed(child->SetText(buffer.set(text)))) refused(lastError(child.get()));
}

void setAttribute(ks::TKSXMLNode* node, const char16_t* name, const ks::KsVariant* v) {
    if (ks::failed(node->SetAttribute(name, v))) refused(lastError(node));
}

// A typed value (text through the buffer).
void setAttribute(ks::TKSXMLNode* node, const char16_t* name, const ks::Value& v, InText& buffer) {
    // A value that converts to a scalar variant is set as is. Anything else becomes a string: Text
    // values keep their text, other kinds use their asString form.
    ks::KsVariant scalar;
    if (ToScalarVariant(v, scalar)) setAttribute(node, name, &scalar);
    else setAttribute(node, name, buffer.variant(v.kind() == ks::Value::Kind::Text ? v.text() : v.asString()));
}

// Answers an empty text when there is no library or the call fails, so OperInfo gets an empty
// attribute rather than an error.
std::string libraryText(ks::KsResult (ks::IKSLibrary2::*method)(ks::KsStr*)) {
    ks::IKSLibrary2* lib = KsApp().Library();
    if (!lib) return {};
    ks::KsString text;
    if (ks::failed((lib->*method)(text.put()))) return {};
    return ks::utf16ToUtf8(text.view());
}

// Sets the attribute a field's value gives (RowDocumentValue, without the
// copies: dates are written into a stack buffer, texts into the reused one).
void writeAttribute(ks::TKSXMLNode* row, const char16_t* name, ks::FieldType type, const ks::Value& v,
                    InText& buffer) {
    switch (type) {
        case ks::FieldType::Date:
        case ks::FieldType::Time:
        case ks::FieldType::DateTime: {
            // An empty text in a date field writes no attribute, matching the null that
            // RowDocumentValue answers for it.
            if (v.kind() == ks::Value::Kind::Text && v.text().empty()) return;
            char text[ks::DateTime::kTextCapacity];
            const std::size_t n = v.asDateTime().writeMsText(text);
            setAttribute(row, name, buffer.variant(std::string_view(text, n)));
            return;
        }
        case ks::FieldType::Currency: {
            ks::KsVariant money{};
            money.Type = ks::kVtFloat;
            money.Float = v.asCurrency().toDouble();
            setAttribute(row, name, &money);
            return;
        }
        case ks::FieldType::Blob:
        case ks::FieldType::Graphic:
            // Byte values are hex-encoded as bytes; any other kind is hex-encoded from its string
            // form.
            setAttribute(row, name, buffer.variant(v.kind() == ks::Value::Kind::Bytes ? ks::toHex(v.asBytes())
                                                                                        : ks::toHex(v.asString())));
            return;
        default: setAttribute(row, name, v, buffer);
    }
}

}  // namespace

// The element path's counterpart to writeAttribute; both switches must treat each field type
// alike. A null answer means AppendRows leaves the field out.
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
        // A failing ForceNode and a null Document end in the same error below.
        if (ks::failed(Document->ForceNode(path.in(), section.put()))) section = nullptr;
    }
    if (!section) throw ks::Error("创建XML数据集节点失败.");

    struct Column {
        std::size_t index;
        std::u16string name;
        ks::FieldType type;
    };
    // Index, UTF-16 name and type are taken once, so rows need no per-field name conversion.
    auto column = [](const ks::Field& f) { return Column{f.index(), ks::utf8ToUtf16(f.name()), f.type()}; };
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
    // RowLimit 0 starts at the first row; any other limit starts at the current one.
    if (RowLimit == 0) DataSet.first();

    InText buffer;
    int number = 0;
    while (!DataSet.eof() && !DataSet.isEmpty()) {
        ++number;
        ks::ComPtr<ks::TKSXMLNode> row;
        if (ks::failed(Document->AddChild(section.get(), rowName.c_str(), row.put())) || !row)
            refused(lastError(Document));
        // RecordID counts the rows written by this call, starting at 1, whatever the table's
        // position.
        if (AsAttributes) setAttribute(row.get(), u"RecordID", ks::Value(number), buffer);
        else addElement(Document, row.get(), u"RecordID", std::to_string(number), buffer);
        for (const Column& c : columns) {
            const ks::Field& field = DataSet.field(c.index);
            if (VisibleOnly && !field.visible()) continue;
            // Hidden fields (with VisibleOnly) and null fields are skipped before any conversion.
            if (field.isNull()) continue;
            if (AsAttributes) {
                writeAttribute(row.get(), c.name.c_str(), c.type, field.value(), buffer);
            } else {
                const ks::Value v = RowDocumentValue(field);
                if (!v.isNull()) addElement(Document, row.get(), c.name.c_str(), ElementText(v), buffer);
            }
        }
        // Example: RowLimit 2 from row 5 writes rows 5 and 6, then ends on row 7 with
        // AdvanceAfterLimit, else on row 6. A negative RowLimit has no limit: it writes up to the
        // end with no return to the start.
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
    // OperInfo goes under the existing root element, so the document must already have one.
    if (ks::failed(Document->GetDocumentElement(root.put())) || !root) refused(lastError(Document));
    ks::ComPtr<ks::TKSXMLNode> info;
    if (ks::failed(Document->AddChild(root.get(), u"OperInfo", info.put())) || !info) refused(lastError(Document));

    TKsApplication& app = KsApp();
    const TUserInfo user = app.GetUserInfo();
    InText buffer;
    auto text = [&](const char16_t* name, const std::string& value) { setAttribute(info.get(), name, buffer.variant(value)); };
    // UserId is passed as a typed value; every other attribute here is written as text.
    setAttribute(info.get(), u"UserId", ks::Value(user.UserId), buffer);
    text(u"UserCode", user.UserCode);
    text(u"UserName", user.UserName);
    text(u"UserLoginDate", user.LoginDate.toDateTimeText());
    text(u"HostName", libraryText(&ks::IKSLibrary2::GetHostName));
    text(u"HostIp", libraryText(&ks::IKSLibrary2::GetHostIp));
    text(u"HostMac", libraryText(&ks::IKSLibrary2::GetHostMac));
    // Each login value's name also serves as its attribute name.
    for (const char* name : {"EmpId", "EmpNo", "EmpName", "DeptId", "DeptNo", "DeptName"})
        text(ks::utf8ToUtf16(name).c_str(), app.GetLoginValue(name));
    text(u"FileVer", TKsApplication::GetVersionText(false));
    if (app.GetLoginValue("ProxyLogin") == "1") {
        text(u"ProxyEmpNo", app.GetLoginValue("ProxyEmpNo"));
        text(u"ProxyEmpName", app.GetLoginValue("ProxyEmpName"));
    }
}

bool SaveDocumentCopy(ks::IKSXMLDocument* document, std::string_view fileName) {
    if (!document) throw ks::Error("创建XML文档管理接口失败.");
    // Looks for " VBU09=" anywhere in the root's XML text; the leading space keeps a longer name
    // ending in VBU09 from matching.
    if (RootXml(document).find(" VBU09=") != std::string::npos) return false;
    std::string path = KsApp().GetPathInfo().WorkFolder;
    // A separator is added only when the folder lacks one. An empty folder leaves fileName as a
    // bare relative name.
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += fileName;
    ks::KsBool saved = ks::kFalse;
    HostCheck(document, document->SaveTo(ToHost(path).c_str(), &saved), "SaveTo");
    return true;
}

}  // namespace ksc
