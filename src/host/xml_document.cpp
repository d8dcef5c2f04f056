#include "host/xml_document.h"

#include <filesystem>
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
#include "base/private_files.h"
#include "base/text_codec.h"
#include "host/com_support.h"

namespace ks::host {

namespace {

// Identifies this library's own objects behind an interface pointer.
constexpr KsGuid kXmlNodeImpl = makeGuid("{5C8E2F3A-6B1D-4E07-9A4C-2D7F1B9E8C31}");

class XmlDocument;

std::string toUtf8(KsStrIn s) { return utf16ToUtf8(viewIn(s)); }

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

// Whether text may hold control characters (bytes below 0x20), which checkText
// then looks at. Eight bytes at a time: a byte below 0x20 borrows into its top
// bit when 0x20 is taken from it, and bytes of 0x80 and above are masked out.
bool mayHoldControls(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, text.data() + i, sizeof eight);
        if (((eight - 0x2020202020202020ull) & ~eight & 0x8080808080808080ull) != 0) return true;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20) return true;
    return false;
}

void checkText(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            throw Error("文本包含XML不能保存的字符(0x" + std::string(1, "0123456789ABCDEF"[c >> 4]) +
                        std::string(1, "0123456789ABCDEF"[c & 15]) + ")");
}

// The text of a typed value. Numbers and dates are written into buf, strings
// into `scratch` (reused from call to call), so setting a value allocates
// nothing once the scratch has grown. `unchecked` is set when the text may hold
// characters XML cannot carry (checkText tells); numbers and dates never do.
std::string_view valueText(const KsVariant* v, char (&buf)[64], std::string& scratch, bool& unchecked) {
    unchecked = false;
    if (!v) return {};
    switch (v->Type) {
        case kVtEmpty:
        case kVtNull: return {};
        case kVtInt: {
            auto r = std::to_chars(buf, buf + sizeof buf, v->Int);
            return {buf, static_cast<std::size_t>(r.ptr - buf)};
        }
        case kVtFloat: {
            if (!std::isfinite(v->Float)) throw Error("无效的浮点数值");
            auto r = std::to_chars(buf, buf + sizeof buf, v->Float);
            return {buf, static_cast<std::size_t>(r.ptr - buf)};
        }
        case kVtCurrency: scratch = Currency::fromRaw(v->Int).toString(); return scratch;
        case kVtDateTime: {
            static_assert(sizeof buf >= DateTime::kTextCapacity + 4);
            const DateTime d = DateTime::fromDays(v->Float);
            std::size_t n = d.writeDateTimeText(buf);
            if (auto ms = d.timeOfDayMs() % 1000) {
                buf[n] = '.';
                buf[n + 1] = static_cast<char>('0' + ms / 100);
                buf[n + 2] = static_cast<char>('0' + ms / 10 % 10);
                buf[n + 3] = static_cast<char>('0' + ms % 10);
                n += 4;
            }
            return {buf, n};
        }
        case kVtString: {
            scratch.clear();
            appendUtf8(scratch, viewString(v->Str));
            unchecked = mayHoldControls(scratch);
            return scratch;
        }
        case kVtBool: return v->Int != 0 ? "1" : "0";
        default: throw Error("不支持的值类型: " + std::to_string(v->Type));
    }
}

std::string variantText(const KsVariant* v) {
    char buf[64];
    std::string scratch;
    bool unchecked = false;
    return std::string(valueText(v, buf, scratch, unchecked));
}

// Names of elements and attributes already converted and checked, by their
// UTF-16 text. Rows repeat the same score of names in the same order, so a name
// is converted and checked once per document and found again by one comparison.
class NameCache {
public:
    static constexpr int kCapacity = 64;  // slots fit a 64-bit mask

    struct Entry {
        std::u16string wide;
        std::string utf8;
    };

    // The slot holding Name, or -1.
    int find(KsStrIn Name) {
        const char16_t* name = Name ? Name : u"";
        const int n = static_cast<int>(entries_.size());
        if (next_ < n && equals(entries_[next_].wide, name)) return hit(next_);
        for (int i = 0; i < n; ++i)
            if (equals(entries_[i].wide, name)) return hit(i);
        return -1;
    }
    // Keeps a checked name; its slot, or -1 when the cache is full.
    int add(KsStrIn Name, const std::string& utf8) {
        if (entries_.size() >= kCapacity) return -1;
        entries_.push_back({std::u16string(viewIn(Name)), utf8});
        return hit(static_cast<int>(entries_.size()) - 1);
    }
    const std::string& name(int slot) const { return entries_[static_cast<std::size_t>(slot)].utf8; }

private:
    static bool equals(const std::u16string& known, const char16_t* name) {
        std::size_t i = 0;
        for (; i < known.size(); ++i)
            if (name[i] != known[i]) return false;  // also stops at name's terminator
        return name[i] == u'\0';
    }
    int hit(int slot) {
        next_ = slot + 1;
        return slot;
    }

    std::vector<Entry> entries_;
    int next_ = 0;  // the slot after the last one found: the likely next name
};

// The block of an interface string, grown in place as text is appended.
class KsStrBlock {
public:
    KsStrBlock() = default;
    KsStrBlock(const KsStrBlock&) = delete;
    KsStrBlock& operator=(const KsStrBlock&) = delete;
    ~KsStrBlock() { std::free(block_); }

    // Room for `units` more units; the answer is where they go.
    char16_t* room(std::size_t units) {
        const std::size_t need = (used_ + units) * 2 + 2;
        if (need > capacity_) {
            const std::size_t capacity = std::max<std::size_t>(capacity_ * 2, need + 8192);
            auto* grown = static_cast<unsigned char*>(std::realloc(block_, 4 + capacity));
            if (!grown) throw std::bad_alloc();
            block_ = grown;
            capacity_ = capacity;
        }
        return reinterpret_cast<char16_t*>(block_ + 4) + used_;
    }
    void commit(std::size_t units) { used_ += units; }

    // Hands the text over as a KsStr (null when empty). A block more than twice
    // as large as its text (a reservation far off) is cut to size first; a
    // modest surplus stays, since cutting a large block would make the next one
    // of the same reservation come fresh from the system.
    KsStr release() {
        if (used_ == 0) return nullptr;
        if (used_ > (UINT32_MAX / 2) - 2) throw std::bad_alloc();
        const auto bytes = static_cast<std::uint32_t>(used_ * 2);
        if (capacity_ > 2 * (std::size_t{bytes} + 2) + 65536) {
            if (auto* cut = static_cast<unsigned char*>(std::realloc(block_, 4 + bytes + 2))) block_ = cut;
        }
        std::memcpy(block_, &bytes, 4);
        auto* s = reinterpret_cast<char16_t*>(block_ + 4);
        s[used_] = u'\0';
        block_ = nullptr;
        used_ = capacity_ = 0;
        return s;
    }

private:
    unsigned char* block_ = nullptr;
    std::size_t used_ = 0;      // units
    std::size_t capacity_ = 0;  // bytes after the length
};

// Collects what pugixml writes in UTF-16 straight into an interface string.
class KsStrWriter final : public pugi::xml_writer {
public:
    void write(const void* data, std::size_t size) override {
        std::memcpy(block_.room(size / 2), data, size);
        block_.commit(size / 2);
    }
    KsStr release() { return block_.release(); }

private:
    KsStrBlock block_;
};

// Widens pugixml's own UTF-8 output into an interface string as it comes (its
// fastest printing, and no second copy of the document), at most one unit per
// byte. pugixml never splits a character between
// two writes. Text that is not UTF-8 (a tree loaded from a file as it was) fails
// the writer, and the caller prints again with pugixml's own conversion.
class WideningWriter final : public pugi::xml_writer {
public:
    // expected: the text's likely size in units, reserved at once (0: unknown).
    explicit WideningWriter(std::size_t expected) {
        if (expected > 0) block_.room(expected);
    }
    void write(const void* data, std::size_t size) override {
        if (failed_ || size == 0) return;
        const WidenedUtf8 r = widenUtf8({static_cast<const char*>(data), size}, block_.room(size));
        if (r.invalidAt != std::string_view::npos) return fail();
        block_.commit(r.units);
    }
    // The text; null with ok false when it was not UTF-8.
    KsStr release(bool& ok) {
        ok = !failed_;
        return ok ? block_.release() : nullptr;
    }

private:
    void fail() { failed_ = true; }

    KsStrBlock block_;
    bool failed_ = false;
};

// The XML text of n; expected is its likely size in units (0: unknown).
KsResult putXml(KsStr* Text, const pugi::xml_node& n, bool document, std::size_t expected) {
    if (!Text) return kPointer;
    const unsigned flags = document ? pugi::format_raw | pugi::format_no_declaration : pugi::format_raw;
    bool ok = false;
    {
        WideningWriter w(expected);
        n.print(w, "", flags, pugi::encoding_utf8);
        *Text = w.release(ok);
    }
    if (!ok) {
        KsStrWriter w;
        n.print(w, "", flags, pugi::encoding_utf16);
        *Text = w.release();
    }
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
    KsResult SetText(KsStrIn Text) override;
    KsResult GetXML(KsStr* Text) override;
    KsResult GetLastError(KsStr* Text) override { return putLastError(Text); }
    KsResult SetAttributeText(KsStrIn Name, KsStrIn Text) override {
        return guard([&] {
            setAttribute(Name, [&](char(&)[64], std::string& scratch, bool& unchecked) -> std::string_view {
                scratch.clear();
                appendUtf8(scratch, viewIn(Text));
                unchecked = true;
                return scratch;
            });
            return kOk;
        });
    }
    KsResult SetAttribute(KsStrIn Name, const KsVariant* Value) override {
        return guard([&] {
            setAttribute(Name, [&](char(&buf)[64], std::string& scratch, bool& unchecked) {
                return valueText(Value, buf, scratch, unchecked);
            });
            return kOk;
        });
    }

    XmlDocument* document() const { return doc_; }
    pugi::xml_node live() const;

private:
    ~XmlNode() override;

    // Sets the attribute Name to the text textOf(buf, scratch, unchecked) gives.
    template <class TextOf>
    void setAttribute(KsStrIn Name, TextOf&& textOf);

    KsResult wrap(pugi::xml_node n, TKSXMLNode** out);

    XmlDocument* doc_;
    pugi::xml_node node_;
    std::uint64_t generation_;
    // An element this object created, when no attribute was appended anywhere in
    // the document since this object's own last one (the document's count of
    // appends is still seen_), holds exactly the cached names whose slot bits are
    // in used_, plus names too many to cache; only those need the search by name
    // before a new attribute is appended.
    bool tracked_;
    std::uint64_t seen_;
    std::uint64_t used_ = 0;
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
            return putXml(Text, doc_, true, printed_);
        });
    }
    KsResult SaveTo(KsStrIn Destination, KsBool* Saved) override {
        return guard([&] {
            std::string path = toUtf8(Destination);
            try {
                createPrivateFile(std::filesystem::u8path(path));  // copies of sent documents: owner only
            } catch (const Error&) {
                // the save below fails and says so
            }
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
            printed_ = 2 * name.size() + 5;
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
                if (!a) {
                    a = cur.append_attribute(attr.c_str());
                    appended();
                }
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
            std::string fresh;
            int slot = -1;
            const std::string& name = checkedName(Name, fresh, slot);
            pugi::xml_node c = parent.append_child(name.c_str());
            added(2 * name.size() + 5);
            if (!c) throw Error("不能添加子节点 " + name);
            *Child = new XmlNode(this, c, true);
            return kOk;
        });
    }

    std::uint64_t generation() const { return generation_; }
    // The printed size of the whole document as it was built, in bytes of its
    // names and texts and the marks around them: the buffer GetXML of the document
    // or its root element reserves at once (escapes and multi-byte characters
    // make the guess inexact; it is only where the buffer starts).
    void added(std::size_t bytes) { printed_ += bytes; }
    std::size_t expectedSize(const pugi::xml_node& n) const {
        return n == doc_.document_element() ? printed_ : 0;
    }
    // Attributes appended to any element so far; appended() counts one more.
    std::uint64_t appends() const { return appends_; }
    std::uint64_t appended() { return ++appends_; }
    NameCache& names() { return names_; }
    std::string& scratch() { return scratch_; }

    // The checked UTF-8 form of Name and its cache slot (-1 when not cached;
    // then the name is in `fresh`).
    const std::string& checkedName(KsStrIn Name, std::string& fresh, int& slot) {
        slot = names_.find(Name);
        if (slot >= 0) return names_.name(slot);
        fresh = toUtf8(Name);
        checkName(fresh);
        slot = names_.add(Name, fresh);
        return slot >= 0 ? names_.name(slot) : fresh;
    }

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
        printed_ = 0;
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
    NameCache names_;
    std::string scratch_;  // value texts, reused
    std::uint64_t appends_ = 0;
    std::size_t printed_ = 0;
};

XmlNode::XmlNode(XmlDocument* doc, pugi::xml_node node, bool fresh)
    : doc_(doc), node_(node), generation_(doc->generation()), tracked_(fresh), seen_(doc->appends()) {
    doc_->AddRef();
}

template <class TextOf>
void XmlNode::setAttribute(KsStrIn Name, TextOf&& textOf) {
    NameCache& names = doc_->names();
    std::string& scratch = doc_->scratch();
    char buf[64];
    bool unchecked = false;
    std::string_view text;
    std::string fresh;
    int slot = names.find(Name);
    if (slot < 0) {
        // A name seen for the first time: converted, then the value, then both
        // checked, the name first.
        fresh = toUtf8(Name);
        text = textOf(buf, scratch, unchecked);
        checkName(fresh);
        slot = names.add(Name, fresh);
    } else {
        text = textOf(buf, scratch, unchecked);
    }
    if (unchecked) checkText(text);
    const std::string& name = slot >= 0 ? names.name(slot) : fresh;

    pugi::xml_node n = live();
    pugi::xml_attribute a;
    const bool known = tracked_ && doc_->appends() == seen_;
    const std::uint64_t bit = slot >= 0 ? std::uint64_t{1} << slot : 0;
    if (!known || bit == 0 || (used_ & bit) != 0) a = findAttribute(n, name);
    if (!a) {
        a = n.append_attribute(name.c_str());
        seen_ = doc_->appended();
        if (known) used_ |= bit;
        else tracked_ = false;
    }
    if (!a || !a.set_value(text.data(), text.size())) throw Error("不能设置属性 " + name);
    doc_->added(name.size() + text.size() + 4);
}

KsResult XmlNode::SetText(KsStrIn Text) {
    return guard([&] {
        std::string t = toUtf8(Text);
        checkText(t);
        pugi::xml_node n = live();
        if (!n.text().set(t.c_str())) throw Error("不能设置节点文本");
        doc_->added(t.size());
        return kOk;
    });
}

KsResult XmlNode::GetXML(KsStr* Text) {
    return guard([&] {
        pugi::xml_node n = live();
        return putXml(Text, n, false, doc_->expectedSize(n));
    });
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
