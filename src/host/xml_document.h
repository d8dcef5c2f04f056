#pragma once
// The services library's XML documents (IKSXMLDocument and its elements
// TKSXMLNode), built on pugixml.
//
// Text forms of typed values: integers in decimal, floats in their shortest
// round-trip form (12.5), currency with up to four decimals (12.3456, 7), dates
// "YYYY-MM-DD HH:NN:SS" (".zzz" added when there are milliseconds), booleans
// "1" / "0", empty and null values the empty text.
// GetXML answers the elements without an XML declaration or indentation;
// SaveTo writes a UTF-8 file with a declaration.
// Names of elements and attributes must be XML names and texts must not hold
// characters XML cannot carry; a refused value fails the call and its reason is
// the object's GetLastError text.
#include "kestrel/unknown.h"
#include "kestrel/xml.h"

namespace ks::host {

// A new, empty document.
ComPtr<IKSXMLDocument> createXmlDocument();

}  // namespace ks::host
