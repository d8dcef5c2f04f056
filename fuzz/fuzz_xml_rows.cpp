// XML row documents: any text loaded as the services library's document (and
// written back the same), and as the XML argument of a stored procedure whose
// rows are read attribute by attribute the way the procedures read them.
#include <pugixml.hpp>

#include "base/text_codec.h"
#include "db/connection.h"
#include "db/procedure.h"
#include "fuzz_input.h"
#include "host/xml_document.h"
#include "kestrel/strings.h"
#include "refdb/request_keys.h"
#include "refdb/row_attributes.h"

namespace {

// Writes a document out as UTF-16 text through the host interface; GetXML not returning kOk traps,
// since every loaded document must write out.
std::u16string Xml(ks::IKSXMLDocument* doc) {
    ks::KsString s;
    ks::fuzz::require(doc->GetXML(s.put()) == ks::kOk);
    return std::u16string(s.view());
}

// Reads every attribute, the text and each child of a host node and discards them; the depth cap
// of 64 keeps deeply nested input from exhausting the stack, and attributes whose name cannot be
// read are skipped.
void WalkHost(ks::TKSXMLNode* node, int depth) {
    if (depth > 64) return;
    std::int32_t attributes = 0;
    node->GetAttributeCount(&attributes);
    for (std::int32_t i = 0; i < attributes; ++i) {
        ks::KsString name, value;
        if (node->GetAttributeName(i, name.put()) != ks::kOk) continue;
        node->GetAttributeText(name.in(), value.put());
    }
    ks::KsString text;
    node->GetText(text.put());
    std::int32_t children = 0;
    node->GetChildCount(&children);
    for (std::int32_t i = 0; i < children; ++i) {
        ks::ComPtr<ks::TKSXMLNode> child;
        if (node->GetChild(i, child.put()) == ks::kOk && child) WalkHost(child.get(), depth + 1);
    }
}

void HostDocument(std::string_view input) {
    std::u16string text;
    try {
        // Input that is not valid UTF-8 is refused here and never reaches the host document.
        text = ks::utf8ToUtf16(input);
    } catch (const ks::Error&) {
        return;
    }
    // Text holding a NUL is skipped because LoadXML takes a terminated pointer and would see only
    // the part before it.
    if (text.find(u'\0') != std::u16string::npos) return;
    ks::ComPtr<ks::IKSXMLDocument> doc = ks::host::createXmlDocument();
    ks::KsBool loaded = ks::kFalse;
    doc->LoadXML(text.c_str(), &loaded);
    // A document the loader rejects is no fault; only loaded documents are walked and written
    // back.
    if (!ks::fromKsBool(loaded)) return;
    ks::ComPtr<ks::TKSXMLNode> root;
    if (doc->GetDocumentElement(root.put()) == ks::kOk && root) WalkHost(root.get(), 0);
    // What a document writes reads back to the same document.
    const std::u16string written = Xml(doc.get());
    ks::ComPtr<ks::IKSXMLDocument> again = ks::host::createXmlDocument();
    ks::KsBool reloaded = ks::kFalse;
    again->LoadXML(written.c_str(), &reloaded);
    // The written text must load again and write out identically, so one round of writing is
    // stable.
    ks::fuzz::require(ks::fromKsBool(reloaded));
    ks::fuzz::require(Xml(again.get()) == written);
}

// Reads each attribute as integer, text, money and date-time the way the procedures read them,
// each of which may refuse; nesting stops past depth 64 as in WalkHost.
void ReadRows(const pugi::xml_node& node, int depth) {
    if (depth > 64) return;
    for (const pugi::xml_attribute& a : node.attributes()) {
        ks::fuzz::refusing([&] { (void)ks::refdb::intAttr(node, a.name()); });
        ks::fuzz::refusing([&] { (void)ks::refdb::textAttr(node, a.name()); });
        ks::fuzz::refusing([&] { (void)ks::refdb::moneyAttr(node, a.name(), "金额"); });
        ks::fuzz::refusing([&] { (void)ks::refdb::dateTimeAttr(node, a.name()); });
    }
    for (const pugi::xml_node& child : node.children()) ReadRows(child, depth + 1);
}

void ProcedureArgument(std::string_view input) {
    ks::Connection connection;
    // The connection is not opened here; the call only carries the input as its Xml argument so
    // xmlArg can parse it.
    ks::ProcedureCall call(connection, "P", {ks::ProcedureArg{"Xml", ks::Value(std::string(input)), false}});
    ks::fuzz::refusing([&] {
        pugi::xml_document doc;
        // A refusal from xmlArg ends this input; otherwise the root element is read as a request
        // key and its rows walked.
        call.xmlArg("Xml", doc, "数据不是有效的XML文档。");
        ks::fuzz::refusing([&] { (void)ks::refdb::requestKey(doc.document_element()); });
        ReadRows(doc.document_element(), 0);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = ks::fuzz::text(data, size);
    // Each input goes through both paths, the host document and the procedure argument.
    HostDocument(input);
    ProcedureArgument(input);
    return 0;
}
