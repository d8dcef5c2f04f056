#pragma once
// XML documents of the services library (IKSLibrary::CreateXMLDocument): the
// document and its elements. Row documents sent to the database and the command
// list of a module are built with them.
//
// Paths: "/" followed by element names separated by "/", the first name being the
// root element ("/Root/VBU1/Ie"); each step takes the first child element of that
// name. A path without the leading "/" is relative to the node it is asked of.
// Libraries may accept more (XPath), callers rely on this form only.
//
// Typed values (KsVariant) are written as text in the library's own form; their
// text form is the library's choice. Methods that look something up and do not
// find it answer kFalseResult with a null out-interface (not a failure).
#include <cstdint>

#include "kestrel/guids.h"
#include "kestrel/interfaces.h"
#include "kestrel/strings.h"
#include "kestrel/types.h"
#include "kestrel/unknown.h"

namespace ks {

// One element.
class TKSXMLNode : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::TKSXMLNode;
    /*  3 */ virtual KsResult GetName(KsStr* Name) = 0;
    /*  4 */ virtual KsResult GetText(KsStr* Text) = 0;
    // Empty and kFalseResult when the element has no such attribute.
    /*  5 */ virtual KsResult GetAttributeText(KsStrIn Name, KsStr* Text) = 0;
    /*  6 */ virtual KsResult HasAttribute(KsStrIn Name, KsBool* Has) = 0;
    // Child elements (text and comments are not counted).
    /*  7 */ virtual KsResult GetChildCount(std::int32_t* Count) = 0;
    /*  8 */ virtual KsResult GetChild(std::int32_t Index, TKSXMLNode** Child) = 0;
    /*  9 */ virtual KsResult SelectNode(KsStrIn Path, TKSXMLNode** Node) = 0;
    /* 10 */ virtual KsResult GetParent(TKSXMLNode** Parent) = 0;
    /* 11 */ virtual KsResult GetAttributeCount(std::int32_t* Count) = 0;
    /* 12 */ virtual KsResult GetAttributeName(std::int32_t Index, KsStr* Name) = 0;
    /* 13 */ virtual KsResult SetText(KsStrIn Text) = 0;
    // The element and its subtree as XML text.
    /* 14 */ virtual KsResult GetXML(KsStr* Text) = 0;
    /* 15 */ virtual KsResult GetLastError(KsStr* Text) = 0;
    KS_RESERVED_SLOT(16)
    KS_RESERVED_SLOT(17)
    /* 18 */ virtual KsResult SetAttributeText(KsStrIn Name, KsStrIn Text) = 0;
    KS_RESERVED_SLOT(19)
    KS_RESERVED_SLOT(20)
    KS_RESERVED_SLOT(21)
    KS_RESERVED_SLOT(22)
    KS_RESERVED_SLOT(23)
    KS_RESERVED_SLOT(24)
    KS_RESERVED_SLOT(25)
    KS_RESERVED_SLOT(26)
    KS_RESERVED_SLOT(27)
    KS_RESERVED_SLOT(28)
    KS_RESERVED_SLOT(29)
    KS_RESERVED_SLOT(30)
    // An attribute from a typed value (an empty or null value writes an empty text).
    /* 31 */ virtual KsResult SetAttribute(KsStrIn Name, const KsVariant* Value) = 0;

protected:
    ~TKSXMLNode() = default;
};

// One document.
class IKSXMLDocument : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSXMLDocument;
    // The root element; null and kFalseResult for an empty document.
    /*  3 */ virtual KsResult GetDocumentElement(TKSXMLNode** Node) = 0;
    // Replaces the document by the parsed Text / file. -> Loaded: kFalse when it is
    // not well-formed (GetLastError tells where).
    /*  4 */ virtual KsResult LoadXML(KsStrIn Text, KsBool* Loaded) = 0;
    /*  5 */ virtual KsResult LoadFromFile(KsStrIn FileName, KsBool* Loaded) = 0;
    /*  6 */ virtual KsResult GetCurrentPath(KsStr* Path) = 0;
    // Selects the current element for Get/SetCurrentValue (created when missing).
    /*  7 */ virtual KsResult SetCurrentPath(KsStrIn Path) = 0;
    // A value of the current element; Name "@x" names attribute x, any other Name a
    // child element whose text is the value. Read values are kVtString.
    /*  8 */ virtual KsResult GetCurrentValue(KsStrIn Name, KsVariant* Value) = 0;
    KS_RESERVED_SLOT(9)
    KS_RESERVED_SLOT(10)
    KS_RESERVED_SLOT(11)
    /* 12 */ virtual KsResult GetLastError(KsStr* Text) = 0;
    // The whole document as XML text.
    /* 13 */ virtual KsResult GetXML(KsStr* Text) = 0;
    KS_RESERVED_SLOT(14)
    KS_RESERVED_SLOT(15)
    KS_RESERVED_SLOT(16)
    KS_RESERVED_SLOT(17)
    // Writes the document to the file Destination (UTF-8). -> Saved.
    /* 18 */ virtual KsResult SaveTo(KsStrIn Destination, KsBool* Saved) = 0;
    KS_RESERVED_SLOT(19)
    /* 20 */ virtual KsResult SelectNode(KsStrIn Path, TKSXMLNode** Node) = 0;
    // The element at Path, created with every missing ancestor.
    /* 21 */ virtual KsResult ForceNode(KsStrIn Path, TKSXMLNode** Node) = 0;
    // Empties the document and creates its root element RootName. -> Done.
    /* 22 */ virtual KsResult NewDocument(KsStrIn RootName, KsBool* Done) = 0;
    KS_RESERVED_SLOT(23)
    // A value on the current element; Name "@x" names attribute x, any other Name a
    // child element (created when missing) whose text becomes the value.
    /* 24 */ virtual KsResult SetCurrentValue(KsStrIn Name, const KsVariant* Value) = 0;
    KS_RESERVED_SLOT(25)
    KS_RESERVED_SLOT(26)
    // Appends a new child element Name to Parent (an element of this document).
    /* 27 */ virtual KsResult AddChild(TKSXMLNode* Parent, KsStrIn Name, TKSXMLNode** Child) = 0;

protected:
    ~IKSXMLDocument() = default;
};

}  // namespace ks
