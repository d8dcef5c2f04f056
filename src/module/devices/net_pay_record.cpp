/*
 * Saves the record of an online payment. The device's key=value reply is parsed, and its lines and
 * the caller's values are set as attributes of the /Root/FHN1/Ie row. The operator information is
 * appended and a copy is written out. The document then goes to the stored procedure, whose output
 * parameter gives RecordId back.
 */
#include "module/devices/net_pay_record.h"

#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "module/data/core_dm.h"
#include "module/data/row_document.h"
#include "module/devices/device_reply.h"
#include "module/frame/host_call.h"
#include "module/frame/host_xml.h"

namespace ksc {

void SaveNetPayRecord(int& RecordId, std::string_view ReplyText, int Channel, std::string_view Description,
                      int RecordKind, std::string_view OrderNo, std::string_view Remark, int Flag) {
    // An empty reply saves nothing and leaves RecordId as it was.
    if (ReplyText.empty()) return;
    const ks::KeyValueText reply = ReadDeviceReply(ReplyText);
    ks::ComPtr<ks::IKSXMLDocument> document = NewRowDocument("Root");
    ks::ComPtr<ks::TKSXMLNode> row;
    HostCheck(document.get(), document->ForceNode(u"/Root/FHN1/Ie", row.put()), "ForceNode");
    if (!row) throw ks::Error("创建XML数据集节点失败.");
    // Reply names are mapped to columns here: BillNo to FHN05, APlace to FHN09 and Amount to
    // FHN14; the other attributes come from the arguments.
    const std::pair<const char*, std::string> attributes[] = {
        {"FHN01", std::to_string(RecordId)},
        {"VAA01", reply.value("VAA01")},
        {"VAA07", reply.value("VAA07")},
        {"VBL01", reply.value("VBL01")},
        {"ACF01", reply.value("ACF01")},
        {"FHN05", reply.value("BillNo")},
        {"FHN06", std::string(OrderNo)},
        {"FHN07", std::to_string(RecordKind)},
        {"FHN08", std::to_string(Flag)},
        {"FHN09", reply.value("APlace")},
        {"FHN12", std::string(Description)},
        {"FHN14", reply.value("Amount")},
        {"FHN20", std::string(Remark)},
        {"FHN21", std::to_string(Channel)},
    };
    for (const auto& [name, value] : attributes)
        HostCheck(row.get(), row->SetAttributeText(ToHost(name).c_str(), ToHost(value).c_str()), "SetAttributeText");
    AppendOperInfo(document.get());
    SaveDocumentCopy(document.get(), "NetPay.xml");
    // The copy is already written before this check, so it exists even when the data module is
    // missing and nothing is stored.
    if (!CoreDM) throw ks::Error("数据模块没有创建.");
    std::unique_ptr<ks::Query> query = CoreDM->NewQuery(true);
    query->setSql("Exec Pay_FHN1_Update :Xml , :FHN01 out");
    query->paramByName("Xml").setAsWideString(RootXml(document.get()));
    query->paramByName("FHN01").setAsInteger(RecordId);
    CoreDM->ExecQuery(*query, false, 0, {}, true, true);
    // Read only after ExecQuery returns, so a failure that reaches the caller leaves RecordId at
    // its input value.
    RecordId = static_cast<int>(query->paramByName("FHN01").asInteger());
}

}  // namespace ksc
