/*
 * Creates documents through the attached library and reads back the root element's XML. Failures
 * become ks::Error, with the failing object's last error text appended when it gives one.
 */
#include "module/frame/host_xml.h"

#include "base/error.h"
#include "base/text_codec.h"
#include "kestrel/strings.h"
#include "module/frame/ks_application.h"

namespace ksc {

namespace {
template <class T>
std::string lastError(T* obj) {
    ks::KsString text;
    if (obj && ks::succeeded(obj->GetLastError(text.put()))) return ks::utf16ToUtf8(text.view());
    return {};
}
}  // namespace

ks::ComPtr<ks::IKSXMLDocument> NewRowDocument(std::string_view RootName) {
    ks::ComPtr<ks::IKSXMLDocument> doc;
    if (KsAppExists() && KsApp().LibraryAttached()) doc = KsApp().CreateXMLDocument();
    if (!doc) throw ks::Error("创建XML文档管理接口失败.");
    ks::KsString root(ks::utf8ToUtf16(RootName));
    ks::KsBool done = ks::kFalse;
    // Fails both when the call fails and when it succeeds but answers false.
    if (ks::failed(doc->NewDocument(root.in(), &done)) || !ks::fromKsBool(done))
        throw ks::Error("XML节点赋值失败." + lastError(doc.get()));
    return doc;
}

std::string RootXml(ks::IKSXMLDocument* Document) {
    if (!Document) return {};
    ks::ComPtr<ks::TKSXMLNode> root;
    // A null document, a failed lookup or a missing root all give empty text. Only a failing
    // GetXML throws.
    if (ks::failed(Document->GetDocumentElement(root.put())) || !root) return {};
    ks::KsString text;
    if (ks::failed(root->GetXML(text.put()))) throw ks::Error(lastError(root.get()));
    return ks::utf16ToUtf8(text.view());
}

}  // namespace ksc
