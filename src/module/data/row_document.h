#pragma once
// XML row documents: the rows of in-memory tables and the operator's context as
// the one XML text a stored procedure receives ("Exec P :Xml , :Key out").
//
//   <Root><VBU1><Ie RecordID="1" VBU01="12" .../></VBU1><OperInfo UserId="1" .../></Root>
#include <string>
#include <string_view>
#include <vector>

#include "base/value.h"
#include "kestrel/unknown.h"
#include "kestrel/xml.h"
#include "module/frame/host_xml.h"
#include "memtable/mem_table.h"

namespace ksc {

// Writes the rows of DataSet under the section element at SectionPath (created
// when missing) as elements named RowName, numbered by RecordID from 1.
// AsAttributes: one attribute per field; otherwise one child element per field.
// Null fields are left out; VisibleOnly leaves out hidden fields. RowLimit 0
// writes every row from the first and returns to the current row afterwards;
// RowLimit n writes at most n rows from the current one and then moves on one
// row when AdvanceAfterLimit. FieldNames, when given, chooses the fields and
// their order (names the table does not have are skipped).
// Fails with "源数据集未打开.", "创建XML数据集节点失败." or "XML节点赋值失败."
// followed by the document's reason.
void AppendRows(ks::MemTable& DataSet, ks::IKSXMLDocument* Document, std::string_view SectionPath,
                bool VisibleOnly = false, bool AdvanceAfterLimit = true, int RowLimit = 0, bool AsAttributes = true,
                std::string_view RowName = "Ie", const std::vector<std::string>& FieldNames = {});

// Appends the OperInfo element (the signed-in user, workstation, employee,
// department and module version, plus the proxy pair when ProxyLogin is "1")
// under the document's root element.
void AppendOperInfo(ks::IKSXMLDocument* Document);

// Saves a copy of the document as fileName in the host's working folder. A
// document that carries an account password (a VBU09 attribute, even encrypted)
// is never written to disk: no copy is saved and the answer is false.
bool SaveDocumentCopy(ks::IKSXMLDocument* document, std::string_view fileName);

// The value a field writes into a row document, or null when it is left out:
// dates as "yyyy-mm-dd hh:mm:ss:zzz", currency as a double, blobs as upper-case
// hexadecimal text, every other type its own value.
ks::Value RowDocumentValue(const ks::Field& field);

}  // namespace ksc
