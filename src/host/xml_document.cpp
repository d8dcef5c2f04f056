#include "host/xml_document.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/currency.h"
#include "base/datetime.h"
#include "base/error.h"
#include "base/text_codec.h"
#include "host/com_support.h"

namespace ks::host {

namespace {

// Identifies this library's own objects behind an interface pointer.
constexpr KsGuid kXmlNodeImpl = makeGuid("{5C8E2F3A-6B1D-4E07-9A4C-2D7F1B9E8C31}");

class XmlDocument;

// ASCII text (names, numbers, dates, most values) narrows directly; anything
// else goes through the checked conversion.
std::string toUtf8(std::u16string_view s) {
    std::string out(s.size(), '\0');
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] >= 0x80) return utf16ToUtf8(s);
        out[i] = static_cast<char>(s[i]);
    }
    return out;
}
std::string toUtf8(KsStrIn s) { return toUtf8(viewIn(s)); }

bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void checkName(std::string_view name) {
    bool ok = !name.empty() && isNameStart(static_cast<unsigned char>(name[0]));
    for (std::size_t i = 1; ok && i < name.size(); ++i) ok = isNameChar(static_cast<unsigned char>(name[i]));
    if (!ok) throw Error("无效的XML名称: '" + std::string(name) + "'");
}

void checkText(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            throw Error("文本包含XML不能保存的字符(0x" + std::string(1, "0123456789ABCDEF"[c >> 4]) +
                        std::string(1, "0123456789ABCDEF"[c & 15]) + ")");
}

std::string variantText(const KsVariant* v) {
    if (!v) return {};
    char buf[64];
    switch (v->Type) {
        case kVtEmpty:
        case kVtNull: return {};
        case kVtInt: {
            auto r = std::to_chars(buf, buf + sizeof buf, v->Int);
            return std::string(buf, r.ptr);
        }
        case kVtFloat: {
            if (!std::isfinite(v->Float)) throw Error("无效的浮点数值");
            auto r = std::to_chars(buf, buf + sizeof buf, v->Float);
            return std::string(buf, r.ptr);
        }
        case kVtCurrency: return Currency::fromRaw(v->Int).toString();
        case kVtDateTime: {
            DateTime d = DateTime::fromDays(v->Float);
            std::string text = d.toDateTimeText();
            if (auto ms = d.timeOfDayMs() % 1000) {
                char m[8];
                auto r = std::to_chars(m, m + sizeof m, ms + 1000);
                text += '.';
                text.append(m + 1, r.ptr);
            }
            return text;
        }
        case kVtString: return toUtf8(viewString(v->Str));
        case kVtBool: return v->Int != 0 ? "1" : "0";
        default: throw Error("不支持的值类型: " + std::to_string(v->Type));
    }
}

// Collects what pugixml writes in UTF-16 (the interface's own encoding, so a
// large document is converted once, by pugixml) straight into the block of an
// interface string, growing it in place.
class KsStrWriter final : public pugi::xml_writer {
public:
    ~KsStrWriter() override { std::free(block_); }
    void write(const void* data, std::size_t size) override {
        if (used_ + size + 2 > capacity_) {
            std::size_t capacity = std::max<std::size_t>(capacity_ * 2, used_ + size + 2 + 4096);
            auto* grown = static_cast<unsigned char*>(std::realloc(block_, 4 + capacity));
            if (!grown) throw std::bad_alloc();
            block_ = grown;
            capacity_ = capacity;
        }
        std::memcpy(block_ + 4 + used_, data, size);
        used_ += size;
    }
    // Hands the text over as a KsStr (null when empty).
    KsStr release() {
        if (used_ == 0) return nullptr;
        if (used_ > UINT32_MAX - 2) throw std::bad_alloc();
        const auto bytes = static_cast<std::uint32_t>(used_);
        std::memcpy(block_, &bytes, 4);
        block_[4 + used_] = 0;
        block_[5 + used_] = 0;
        auto* s = reinterpret_cast<char16_t*>(block_ + 4);
        block_ = nullptr;
        used_ = capacity_ = 0;
        return s;
    }

private:
    unsigned char* block_ = nullptr;
    std::size_t used_ = 0, capacity_ = 0;
};

KsResult putXml(KsStr* Text, const pugi::xml_node& n, bool document) {
    if (!Text) return kPointer;
    KsStrWriter w;
    if (document)
        n.print(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf16);
    else
        n.print(w, "", pugi::format_raw, pugi::encoding_utf16);
    *Text = w.release();
    return kOk;
}

// The attribute of that name, compared inline (rows carry a score of
// attributes, each set once).
pugi::xml_attribute findAttribute(const pugi::xml_node& n, const std::string& name) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* an = a.name();
        std::size_t i = 0;
        while (i < name.size() && an[i] == name[i]) ++i;
        if (i == name.size() && an[i] == '\0') return a;
    }
    return {};
}

// A path as element names; empty when it needs the general XPath reading.
struct SimplePath {
    bool absolute = false;
    bool simple = true;
    std::vector<std::string_view> steps;
};

SimplePath splitPath(std::string_view path) {
    SimplePath p;
    if (!path.empty() && path[0] == '/') {
        p.absolute = true;
        path.remove_prefix(1);
    }
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view step = path.substr(0, slash);
        bool ok = !step.empty() && isNameStart(static_cast<unsigned char>(step[0]));
        for (std::size_t i = 1; ok && i < step.size(); ++i) ok = isNameChar(static_cast<unsigned char>(step[i]));
        if (!ok) {
            p.simple = false;
            return p;
        }
        p.steps.push_back(step);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
        if (path.empty()) p.simple = false;  // trailing '/'
    }
    return p;
}

pugi::xml_node childElement(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && name == c.name()) return c;
    return {};
}

class XmlNode final : public RefCounted<TKSXMLNode> {
public:
    // `fresh`: the element was just created and has no attributes yet.
    XmlNode(XmlDocument* doc, pugi::xml_node node, bool fresh = false);

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, TKSXMLNode::kIID, kXmlNodeImpl});
    }

    KsResult GetName(KsStr* Name) override {
        return guard([&] { return putUtf8(Name, live().name()); });
    }
    KsResult GetText(KsStr* Text) override {
        return guard([&] { return putUtf8(Text, live().text().get()); });
    }
    KsResult GetAttributeText(KsStrIn Name, KsStr* Text) override {
        return guard([&] {
            pugi::xml_attribute a = live().attribute(toUtf8(Name).c_str());
            KsResult r = putUtf8(Text, a ? a.value() : "");
            return r == kOk && !a ? kFalseResult : r;
        });
    }
    KsResult HasAttribute(KsStrIn Name, KsBool* Has) override {
        return guard([&] {
            if (!Has) return kPointer;
            *Has = toKsBool(static_cast<bool>(live().attribute(toUtf8(Name).c_str())));
            return kOk;
        });
    }
    KsResult GetChildCount(std::int32_t* Count) override {
        return guard([&] {
            if (!Count) return kPointer;
            std::int32_t n = 0;
            for (pugi::xml_node c = live().first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element) ++n;
            *Count = n;
            return kOk;
        });
    }
    KsResult GetChild(std::int32_t Index, TKSXMLNode** Child) override {
        return guard([&] {
            if (!Child) return kPointer;
            *Child = nullptr;
            std::int32_t n = 0;
            for (pugi::xml_node c = live().first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element && n++ == Index) return wrap(c, Child);
            return kFalseResult;
        });
    }
    KsResult SelectNode(KsStrIn Path, TKSXMLNode** Node) override;
    KsResult GetParent(TKSXMLNode** Parent) override {
        return guard([&] {
            if (!Parent) return kPointer;
            *Parent = nullptr;
            pugi::xml_node p = live().parent();
            if (!p || p.type() != pugi::node_element) return kFalseResult;
            return wrap(p, Parent);
        });
    }
    KsResult GetAttributeCount(std::int32_t* Count) override {
        return guard([&] {
            if (!Count) return kPointer;
            std::int32_t n = 0;
            for (pugi::xml_attribute a = live().first_attribute(); a; a = a.next_attribute()) ++n;
            *Count = n;
            return kOk;
        });
    }
    KsResult GetAttributeName(std::int32_t Index, KsStr* Name) override {
        return guard([&] {
            std::int32_t n = 0;
            for (pugi::xml_attribute a = live().first_attribute(); a; a = a.next_attribute())
                if (n++ == Index) return putUtf8(Name, a.name());
            throw Error("属性序号超出范围: " + std::to_string(Index));
        });
    }
    KsResult SetText(KsStrIn Text) override {
        return guard([&] {
            std::string t = toUtf8(Text);
            checkText(t);
            pugi::xml_node n = live();
            if (!n.text().set(t.c_str())) throw Error("不能设置节点文本");
            return kOk;
        });
    }
    KsResult GetXML(KsStr* Text) override {
        return guard([&] { return putXml(Text, live(), false); });
    }
    KsResult GetLastError(KsStr* Text) override { return putLastError(Text); }
    KsResult SetAttributeText(KsStrIn Name, KsStrIn Text) override {
        return guard([&] {
            setAttribute(toUtf8(Name), toUtf8(Text));
            return kOk;
        });
    }
    KsResult SetAttribute(KsStrIn Name, const KsVariant* Value) override {
        return guard([&] {
            setAttribute(toUtf8(Name), variantText(Value));
            return kOk;
        });
    }

    XmlDocument* document() const { return doc_; }
    pugi::xml_node live() const;

private:
    ~XmlNode() override;

    void setAttribute(const std::string& name, const std::string& text) {
        checkName(name);
        checkText(text);
        pugi::xml_node n = live();
        pugi::xml_attribute a;
        // An element this object created and alone added attributes to (its last
        // attribute is still the one added here) has exactly the names recorded;
        // only a recorded hash needs the search by name.
        const std::uint64_t h = nameHash(name);
        const bool known = tracked_ && n.last_attribute() == last_;
        if (!known || std::find(names_.begin(), names_.end(), h) != names_.end()) a = findAttribute(n, name);
        if (!a) {
            a = n.append_attribute(name.c_str());
            if (known) {
                names_.push_back(h);
                last_ = a;
            } else {
                tracked_ = false;
            }
        }
        if (!a || !a.set_value(text.c_str())) throw Error("不能设置属性 " + name);
    }

    static std::uint64_t nameHash(const std::string& name) {
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
        return h;
    }

    KsResult wrap(pugi::xml_node n, TKSXMLNode** out);

    XmlDocument* doc_;
    pugi::xml_node node_;
    std::uint64_t generation_;
    bool tracked_;
    pugi::xml_attribute last_;
    std::vector<std::uint64_t> names_;
};

class XmlDocument final : public RefCounted<IKSXMLDocument> {
public:
    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSXMLDocument::kIID});
    }

    KsResult GetDocumentElement(TKSXMLNode** Node) override {
        return guard([&] {
            if (!Node) return kPointer;
            *Node = nullptr;
            pugi::xml_node root = doc_.document_element();
            if (!root) return kFalseResult;
            return wrap(root, Node);
        });
    }
    KsResult LoadXML(KsStrIn Text, KsBool* Loaded) override {
        return guard([&] {
            std::string t = toUtf8(Text);
            return load([&](pugi::xml_document& d) { return d.load_buffer(t.data(), t.size(), pugi::parse_default, pugi::encoding_utf8); },
                        Loaded);
        });
    }
    KsResult LoadFromFile(KsStrIn FileName, KsBool* Loaded) override {
        return guard([&] {
            std::string path = toUtf8(FileName);
            return load([&](pugi::xml_document& d) { return d.load_file(path.c_str()); }, Loaded);
        });
    }
    KsResult GetCurrentPath(KsStr* Path) override {
        return guard([&] { return putUtf8(Path, currentPath_); });
    }
    KsResult SetCurrentPath(KsStrIn Path) override {
        return guard([&] {
            std::string p = toUtf8(Path);
            current_ = force(p);
            currentPath_ = p;
            return kOk;
        });
    }
    KsResult GetCurrentValue(KsStrIn Name, KsVariant* Value) override {
        return guard([&] {
            if (!Value) return kPointer;
            Value->Type = kVtEmpty;
            std::string name = toUtf8(Name);
            pugi::xml_node cur = currentNode();
            const char* text = nullptr;
            if (!name.empty() && name[0] == '@') {
                if (pugi::xml_attribute a = cur.attribute(name.c_str() + 1)) text = a.value();
            } else if (pugi::xml_node c = childElement(cur, name)) {
                text = c.text().get();
            }
            Value->Reserved1 = 0;
            Value->Reserved2 = 0;
            Value->Str = allocString(utf8ToUtf16(text ? text : ""));
            Value->Type = kVtString;
            return text ? kOk : kFalseResult;
        });
    }
    KsResult GetLastError(KsStr* Text) override { return putLastError(Text); }
    KsResult GetXML(KsStr* Text) override {
        return guard([&] {
            return putXml(Text, doc_, true);
        });
    }
    KsResult SaveTo(KsStrIn Destination, KsBool* Saved) override {
        return guard([&] {
            std::string path = toUtf8(Destination);
            bool ok = doc_.save_file(path.c_str(), "  ", pugi::format_default, pugi::encoding_utf8);
            if (Saved) *Saved = toKsBool(ok);
            if (!ok) throw Error("不能保存文件: " + path);
            return kOk;
        });
    }
    KsResult SelectNode(KsStrIn Path, TKSXMLNode** Node) override {
        return guard([&] {
            if (!Node) return kPointer;
            *Node = nullptr;
            pugi::xml_node n = select(doc_, toUtf8(Path));
            if (!n) return kFalseResult;
            return wrap(n, Node);
        });
    }
    KsResult ForceNode(KsStrIn Path, TKSXMLNode** Node) override {
        return guard([&] {
            if (!Node) return kPointer;
            *Node = nullptr;
            return wrap(force(toUtf8(Path)), Node);
        });
    }
    KsResult NewDocument(KsStrIn RootName, KsBool* Done) override {
        return guard([&] {
            std::string name = toUtf8(RootName);
            checkName(name);
            doc_.reset();
            ++generation_;
            current_ = {};
            currentPath_.clear();
            bool ok = static_cast<bool>(doc_.append_child(name.c_str()));
            if (Done) *Done = toKsBool(ok);
            return ok ? kOk : kFail;
        });
    }
    KsResult SetCurrentValue(KsStrIn Name, const KsVariant* Value) override {
        return guard([&] {
            std::string name = toUtf8(Name);
            std::string text = variantText(Value);
            checkText(text);
            pugi::xml_node cur = currentNode();
            if (!name.empty() && name[0] == '@') {
                std::string attr = name.substr(1);
                checkName(attr);
                pugi::xml_attribute a = cur.attribute(attr.c_str());
                if (!a) a = cur.append_attribute(attr.c_str());
                a.set_value(text.c_str());
            } else {
                checkName(name);
                pugi::xml_node c = childElement(cur, name);
                if (!c) c = cur.append_child(name.c_str());
                c.text().set(text.c_str());
            }
            return kOk;
        });
    }
    KsResult AddChild(TKSXMLNode* Parent, KsStrIn Name, TKSXMLNode** Child) override {
        return guard([&] {
            if (!Child) return kPointer;
            *Child = nullptr;
            pugi::xml_node parent = ownNode(Parent);
            std::string name = toUtf8(Name);
            checkName(name);
            pugi::xml_node c = parent.append_child(name.c_str());
            if (!c) throw Error("不能添加子节点 " + name);
            *Child = new XmlNode(this, c, true);
            return kOk;
        });
    }

    std::uint64_t generation() const { return generation_; }

    // Reads a path from `context` (the document or an element).
    pugi::xml_node select(const pugi::xml_node& context, const std::string& path) {
        SimplePath p = splitPath(path);
        if (!p.simple) {
            try {
                return context.select_node(path.c_str()).node();
            } catch (const pugi::xpath_exception& e) {
                throw Error(std::string("无效的路径 '") + path + "': " + e.what());
            }
        }
        pugi::xml_node n = context;
        std::size_t i = 0;
        if (p.absolute || context.type() == pugi::node_document) {
            n = doc_.document_element();
            if (!n || p.steps.empty() || p.steps[0] != n.name()) return {};
            i = 1;
        }
        for (; n && i < p.steps.size(); ++i) n = childElement(n, p.steps[i]);
        return n;
    }

private:
    pugi::xml_node force(const std::string& path) {
        SimplePath p = splitPath(path);
        if (!p.simple || p.steps.empty()) throw Error("无效的路径 '" + path + "'");
        pugi::xml_node n = doc_.document_element();
        if (!n) {
            n = doc_.append_child(std::string(p.steps[0]).c_str());
        } else if (p.steps[0] != n.name()) {
            throw Error("路径 '" + path + "' 与根节点 " + n.name() + " 不符");
        }
        for (std::size_t i = 1; i < p.steps.size(); ++i) {
            pugi::xml_node c = childElement(n, p.steps[i]);
            if (!c) c = n.append_child(std::string(p.steps[i]).c_str());
            n = c;
        }
        return n;
    }

    pugi::xml_node currentNode() const {
        if (!current_) throw Error("没有当前节点");
        return current_;
    }

    pugi::xml_node ownNode(TKSXMLNode* node) {
        if (!node) throw Error("父节点为空");
        void* impl = nullptr;
        if (failed(node->QueryInterface(&kXmlNodeImpl, &impl)) || !impl) throw Error("父节点不属于本文档");
        auto* own = static_cast<XmlNode*>(static_cast<TKSXMLNode*>(impl));
        own->Release();
        if (own->document() != this) throw Error("父节点不属于本文档");
        return own->live();
    }

    template <class Loader>
    KsResult load(Loader&& loader, KsBool* Loaded) {
        pugi::xml_document fresh;
        pugi::xml_parse_result r = loader(fresh);
        if (!r) {
            setError(std::string("XML格式错误(位置 ") + std::to_string(r.offset) + "): " + r.description());
            if (Loaded) *Loaded = kFalse;
            return kOk;
        }
        doc_.reset(fresh);
        ++generation_;
        current_ = {};
        currentPath_.clear();
        if (Loaded) *Loaded = kTrue;
        return kOk;
    }

    KsResult wrap(pugi::xml_node n, TKSXMLNode** out) {
        *out = new XmlNode(this, n);
        return kOk;
    }

    pugi::xml_document doc_;
    std::uint64_t generation_ = 0;
    pugi::xml_node current_;
    std::string currentPath_;
};

XmlNode::XmlNode(XmlDocument* doc, pugi::xml_node node, bool fresh)
    : doc_(doc), node_(node), generation_(doc->generation()), tracked_(fresh) {
    if (fresh) names_.reserve(32);
    doc_->AddRef();
}

XmlNode::~XmlNode() { doc_->Release(); }

pugi::xml_node XmlNode::live() const {
    if (generation_ != doc_->generation()) throw Error("节点已不在文档中");
    return node_;
}

KsResult XmlNode::wrap(pugi::xml_node n, TKSXMLNode** out) {
    *out = new XmlNode(doc_, n);
    return kOk;
}

KsResult XmlNode::SelectNode(KsStrIn Path, TKSXMLNode** Node) {
    return guard([&] {
        if (!Node) return kPointer;
        *Node = nullptr;
        pugi::xml_node n = doc_->select(live(), toUtf8(Path));
        if (!n) return kFalseResult;
        return wrap(n, Node);
    });
}

}  // namespace

ComPtr<IKSXMLDocument> createXmlDocument() {
    return ComPtr<IKSXMLDocument>::adopt(new XmlDocument());
}

}  // namespace ks::host
