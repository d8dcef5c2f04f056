#pragma once
// Documents of the host's XML service: a new document with its root element and
// the text of that root (what procedures and the host's lists receive).
#include <string>
#include <string_view>

#include "kestrel/xml.h"

namespace ksc {

// A new document from the host with its root element "Root" (or RootName).
// Fails with "创建XML文档管理接口失败." when there is no host library.
ks::ComPtr<ks::IKSXMLDocument> NewRowDocument(std::string_view RootName = "Root");

// The XML text of the document's root element.
std::string RootXml(ks::IKSXMLDocument* Document);

}  // namespace ksc
