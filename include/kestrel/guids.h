#pragma once
// Interface identifiers of the Kestrel host ABI, with each interface's parent.
// Named services are asked for by interface name (IKsApplication::GetService with
// "IKSPrivileges", "IKSPOSClient" ...) and the object they create is then queried
// for the identifier listed here; interfaceByName maps one to the other.
#include <array>
#include <string_view>

#include "kestrel/types.h"

namespace ks {

namespace iid {
inline constexpr KsGuid IKSInterface = makeGuid("{50A2A15F-9AB2-4DCC-BD6E-2D9C1FF5CD1A}");
inline constexpr KsGuid IKSExtention = makeGuid("{B9C815F5-CED8-4530-94DD-5DC48B5384FA}");
inline constexpr KsGuid IKsApplication = makeGuid("{D22F1CD6-D74E-4E16-BE8E-F952FA13A856}");
inline constexpr KsGuid IKSLibrary = makeGuid("{6B751CCE-DCFA-48E0-883E-3E3CB65CB9C4}");
inline constexpr KsGuid IKSLibrary2 = makeGuid("{16A9CB12-DACE-48FC-A7F9-CD091F68D24A}");
inline constexpr KsGuid IKSLibrary3 = makeGuid("{05908F70-BED6-4586-BF72-CE88EC0605C9}");
inline constexpr KsGuid IKSPrivileges = makeGuid("{2CDE972C-AFC0-4B54-83B0-C92FBD2BAA3E}");
inline constexpr KsGuid IKSExpression = makeGuid("{10914506-1B44-428D-A8AF-B1440F4A350A}");
inline constexpr KsGuid TKSXMLNode = makeGuid("{91FA695A-0905-4CA9-A05C-B7E617E8D37D}");
inline constexpr KsGuid TKSXMLNodeList = makeGuid("{B0F65523-70E4-4135-B3CD-18CB27DF3D20}");
// Implemented by the module, handed to host services.
inline constexpr KsGuid IKSField = makeGuid("{34C7742C-81E3-46CA-953C-B2D55B547CFC}");
inline constexpr KsGuid IKSDataSet = makeGuid("{A64253A4-4411-42B4-AF83-383008D7895D}");
inline constexpr KsGuid IKSFindEvent = makeGuid("{D083DD4C-FC1A-47CD-ACF9-D639DD25576C}");
inline constexpr KsGuid IKSParams = makeGuid("{A28E2F34-C749-400E-ADC4-0F7E19279E76}");
// Pick lists, printing, devices, payment channels, grid settings, find, telephony.
inline constexpr KsGuid IKSDataPicker = makeGuid("{5CA7547A-F538-4AF4-9D29-8291DA4905CD}");
inline constexpr KsGuid IKSPrint = makeGuid("{8E516F06-7594-4967-8ED8-C2975725E80E}");
inline constexpr KsGuid IKSPrint2 = makeGuid("{B4517C83-C7D7-44D8-A579-A12870C47BD9}");
inline constexpr KsGuid IKSDeviceBase = makeGuid("{4B68FDB0-6652-4732-863A-3DCEAC0DA32C}");
inline constexpr KsGuid IKSIDCard = makeGuid("{6DAEB644-C53C-47BF-943F-A76B59749633}");
inline constexpr KsGuid IKSLEDClient = makeGuid("{3839430A-DA7D-4CB8-8576-EBB201456409}");
inline constexpr KsGuid IKSPOSClient = makeGuid("{77746132-489F-462F-A743-4CC8DFB67F1B}");
inline constexpr KsGuid IKSCommonHttpCmd = makeGuid("{F20D3B1D-513E-49E6-9396-A2764301EBB5}");
inline constexpr KsGuid IKSBPQCInfoClient = makeGuid("{CC79B86B-E0C4-4006-80CF-79DC5D430BDE}");
inline constexpr KsGuid IKSNetPosClient = makeGuid("{E6507670-F3E8-4336-BB7A-491A53911D05}");
inline constexpr KsGuid IKSGridConfig = makeGuid("{1A5F66F0-45F5-4AE3-8273-BC65CFEB4E9E}");
inline constexpr KsGuid IKSFindDialog = makeGuid("{F351A13D-FE96-4470-96E3-803A03DF6E61}");
inline constexpr KsGuid IKSCTIClient = makeGuid("{CB6F3486-7CD6-49D4-9003-EC78C8F0466A}");
// The member-card consumption interface a card device may offer.
inline constexpr KsGuid IKSCardConsume = makeGuid("{D051FD89-5A14-46A2-8F9A-81520A3F4CDA}");
// Identifiers this host family adds for interfaces that have none of their own above.
inline constexpr KsGuid IKSXMLDocument = makeGuid("{97157517-3591-45E1-B6B8-79D834624179}");
inline constexpr KsGuid IKSQuery = makeGuid("{F09999AC-A58A-46EF-981A-74D551E0D9E2}");
}  // namespace iid

struct KsInterfaceEntry {
    std::string_view name;
    std::string_view parent;  // empty: derives from IKsUnknown only
    KsGuid iid;
};

inline constexpr std::array<KsInterfaceEntry, 31> kInterfaceTable{{
    {"IKSInterface", "", iid::IKSInterface},
    {"IKSExtention", "IKSInterface", iid::IKSExtention},
    {"IKsApplication", "IKSInterface", iid::IKsApplication},
    {"IKSLibrary", "IKSExtention", iid::IKSLibrary},
    {"IKSLibrary2", "IKSLibrary", iid::IKSLibrary2},
    {"IKSLibrary3", "IKSLibrary2", iid::IKSLibrary3},
    {"IKSPrivileges", "IKSInterface", iid::IKSPrivileges},
    {"IKSExpression", "IKSInterface", iid::IKSExpression},
    {"TKSXMLNode", "", iid::TKSXMLNode},
    {"TKSXMLNodeList", "", iid::TKSXMLNodeList},
    {"IKSField", "", iid::IKSField},
    {"IKSDataSet", "", iid::IKSDataSet},
    {"IKSFindEvent", "", iid::IKSFindEvent},
    {"IKSParams", "", iid::IKSParams},
    {"IKSDataPicker", "", iid::IKSDataPicker},
    {"IKSPrint", "IKSInterface", iid::IKSPrint},
    {"IKSPrint2", "IKSPrint", iid::IKSPrint2},
    {"IKSDeviceBase", "IKSInterface", iid::IKSDeviceBase},
    {"IKSIDCard", "IKSDeviceBase", iid::IKSIDCard},
    {"IKSLEDClient", "IKSDeviceBase", iid::IKSLEDClient},
    {"IKSPOSClient", "IKSDeviceBase", iid::IKSPOSClient},
    {"IKSCommonHttpCmd", "", iid::IKSCommonHttpCmd},
    {"IKSBPQCInfoClient", "", iid::IKSBPQCInfoClient},
    {"IKSNetPosClient", "", iid::IKSNetPosClient},
    {"IKSGridConfig", "", iid::IKSGridConfig},
    {"IKSFindDialog", "", iid::IKSFindDialog},
    {"IKSCTIClient", "", iid::IKSCTIClient},
    {"IKSCardConsume", "", iid::IKSCardConsume},
    {"IKSXMLDocument", "", iid::IKSXMLDocument},
    {"IKSQuery", "", iid::IKSQuery},
    {"IKsUnknown", "", makeGuid("{00000000-0000-0000-C000-000000000046}")},
}};

// The entry of an interface by its exact name; null when unknown.
constexpr const KsInterfaceEntry* interfaceByName(std::string_view name) noexcept {
    for (const auto& e : kInterfaceTable)
        if (e.name == name) return &e;
    return nullptr;
}

}  // namespace ks
