// The binary contract of the host ABI: slot positions, string blocks, identifiers
// and reference counting, checked the way a host in another language relies on them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "kestrel/kestrel.h"

namespace {

using namespace ks;

// Slot of a virtual member function from its member pointer (Itanium C++ ABI: the
// pointer holds the byte offset into the table, tagged as virtual).
template <class C, class F>
std::size_t slotOf(F C::*pmf) {
    // Under the Itanium ABI a member function pointer is two words, a function pointer or tagged
    // table offset followed by a this-adjustment.
    struct Rep {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    // Fails to compile on a platform whose member pointers use another layout, instead of
    // misreading them.
    static_assert(sizeof(pmf) == sizeof(Rep));
    std::memcpy(&rep, &pmf, sizeof rep);
#if defined(__aarch64__) || defined(__arm__)
    // The ARM variant of the ABI marks a virtual member by the low bit of the adjustment, and the
    // first word is the plain byte offset.
    EXPECT_TRUE(rep.adj & 1) << "not a virtual member";
    return rep.ptr / sizeof(void*);
#else
    EXPECT_TRUE(rep.ptr & 1) << "not a virtual member";
    // Elsewhere the offset is stored plus one. For example, slot 3 on a 64-bit target is stored as
    // 25, and (25 - 1) / 8 gives 3.
    return (rep.ptr - 1) / sizeof(void*);
#endif
}

struct SlotCase {
    const char* name;
    std::size_t actual;
    std::size_t expected;
};

TEST(AbiSlots, EveryNamedOperationSitsAtItsSlot) {
    // Each case pairs a member's measured slot with the slot position a foreign host uses.
    // Interfaces that derive from another continue its numbering, so derived slots start after the
    // base's last one.
    const SlotCase cases[] = {
        {"IKsUnknown::QueryInterface", slotOf(&IKsUnknown::QueryInterface), 0},
        {"IKsUnknown::AddRef", slotOf(&IKsUnknown::AddRef), 1},
        {"IKsUnknown::Release", slotOf(&IKsUnknown::Release), 2},
        {"IKSInterface::GetVersion", slotOf(&IKSInterface::GetVersion), 3},
        {"IKSInterface::GetName", slotOf(&IKSInterface::GetName), 4},
        {"IKSInterface::GetLastError", slotOf(&IKSInterface::GetLastError), 5},
        {"IKSExtention::GetInstance", slotOf(&IKSExtention::GetInstance), 6},
        {"IKSExtention::GetActive", slotOf(&IKSExtention::GetActive), 7},
        {"IKSExtention::Execute", slotOf(&IKSExtention::Execute), 8},
        {"IKSExtention::CreateObject", slotOf(&IKSExtention::CreateObject), 9},
        {"IKsApplication::GetSystemInfo", slotOf(&IKsApplication::GetSystemInfo), 6},
        {"IKsApplication::GetConfigInfo", slotOf(&IKsApplication::GetConfigInfo), 7},
        {"IKsApplication::GetUserInfo", slotOf(&IKsApplication::GetUserInfo), 8},
        {"IKsApplication::GetPathInfo", slotOf(&IKsApplication::GetPathInfo), 9},
        {"IKsApplication::GetFontInfo", slotOf(&IKsApplication::GetFontInfo), 10},
        {"IKsApplication::SetOption", slotOf(&IKsApplication::SetOption), 12},
        {"IKsApplication::LoadComponent", slotOf(&IKsApplication::LoadComponent), 13},
        {"IKsApplication::GetService", slotOf(&IKsApplication::GetService), 14},
        {"IKsApplication::GetLibrary", slotOf(&IKsApplication::GetLibrary), 17},
        {"IKsApplication::NotifyForm", slotOf(&IKsApplication::NotifyForm), 20},
        {"IKsApplication::WaitMessage", slotOf(&IKsApplication::WaitMessage), 21},
        {"IKsApplication::ShowMessage", slotOf(&IKsApplication::ShowMessage), 22},
        {"IKsApplication::InputText", slotOf(&IKsApplication::InputText), 23},
        {"IKSLibrary2::GetConnection", slotOf(&IKSLibrary2::GetConnection), 12},
        {"IKSLibrary2::GetConnectionMode", slotOf(&IKSLibrary2::GetConnectionMode), 13},
        {"IKSLibrary2::GetConnectionString", slotOf(&IKSLibrary2::GetConnectionString), 14},
        {"IKSLibrary2::GetDebugMode", slotOf(&IKSLibrary2::GetDebugMode), 15},
        {"IKSLibrary2::GetResourceModule", slotOf(&IKSLibrary2::GetResourceModule), 20},
        {"IKSLibrary2::CreateQuery", slotOf(&IKSLibrary2::CreateQuery), 21},
        {"IKSLibrary2::CreateXMLDocument", slotOf(&IKSLibrary2::CreateXMLDocument), 22},
        {"IKSLibrary2::GetScript", slotOf(&IKSLibrary2::GetScript), 26},
        {"IKSLibrary2::ReadParameter", slotOf(&IKSLibrary2::ReadParameter), 32},
        {"IKSLibrary2::SaveParameter", slotOf(&IKSLibrary2::SaveParameter), 33},
        {"IKSLibrary2::GetResourceText", slotOf(&IKSLibrary2::GetResourceText), 35},
        {"IKSLibrary2::GetLoginValue", slotOf(&IKSLibrary2::GetLoginValue), 36},
        {"IKSLibrary2::WriteLog", slotOf(&IKSLibrary2::WriteLog), 37},
        {"IKSLibrary2::EncryptText", slotOf(&IKSLibrary2::EncryptText), 50},
        {"IKSLibrary2::GetSpellCode", slotOf(&IKSLibrary2::GetSpellCode), 52},
        {"IKSLibrary2::NewId", slotOf(&IKSLibrary2::NewId), 58},
        {"IKSLibrary2::QueryValue", slotOf(&IKSLibrary2::QueryValue), 63},
        {"IKSLibrary2::GetHostName", slotOf(&IKSLibrary2::GetHostName), 75},
        {"IKSLibrary2::GetHostIp", slotOf(&IKSLibrary2::GetHostIp), 76},
        {"IKSLibrary2::GetHostMac", slotOf(&IKSLibrary2::GetHostMac), 77},
        {"IKSLibrary3::GetSlaveConnection", slotOf(&IKSLibrary3::GetSlaveConnection), 81},
        {"IKSPrivileges::CheckPrivilege", slotOf(&IKSPrivileges::CheckPrivilege), 8},
        {"IKSPrivileges::HasPrivilege", slotOf(&IKSPrivileges::HasPrivilege), 9},
        {"IKSPrivileges::PrivilegeExists", slotOf(&IKSPrivileges::PrivilegeExists), 10},
        {"IKSXMLDocument::GetDocumentElement", slotOf(&IKSXMLDocument::GetDocumentElement), 3},
        {"IKSXMLDocument::SetCurrentPath", slotOf(&IKSXMLDocument::SetCurrentPath), 7},
        {"IKSXMLDocument::GetLastError", slotOf(&IKSXMLDocument::GetLastError), 12},
        {"IKSXMLDocument::GetXML", slotOf(&IKSXMLDocument::GetXML), 13},
        {"IKSXMLDocument::SaveTo", slotOf(&IKSXMLDocument::SaveTo), 18},
        {"IKSXMLDocument::SelectNode", slotOf(&IKSXMLDocument::SelectNode), 20},
        {"IKSXMLDocument::ForceNode", slotOf(&IKSXMLDocument::ForceNode), 21},
        {"IKSXMLDocument::NewDocument", slotOf(&IKSXMLDocument::NewDocument), 22},
        {"IKSXMLDocument::SetCurrentValue", slotOf(&IKSXMLDocument::SetCurrentValue), 24},
        {"IKSXMLDocument::AddChild", slotOf(&IKSXMLDocument::AddChild), 27},
        {"TKSXMLNode::SetText", slotOf(&TKSXMLNode::SetText), 13},
        {"TKSXMLNode::GetXML", slotOf(&TKSXMLNode::GetXML), 14},
        {"TKSXMLNode::GetLastError", slotOf(&TKSXMLNode::GetLastError), 15},
        {"TKSXMLNode::SetAttributeText", slotOf(&TKSXMLNode::SetAttributeText), 18},
        {"TKSXMLNode::SetAttribute", slotOf(&TKSXMLNode::SetAttribute), 31},
        {"IKSDeviceBase::IsEnabled", slotOf(&IKSDeviceBase::IsEnabled), 6},
        {"IKSDeviceBase::SelectDevice", slotOf(&IKSDeviceBase::SelectDevice), 9},
        {"IKSDeviceBase::GetDeviceValue", slotOf(&IKSDeviceBase::GetDeviceValue), 12},
        {"IKSDeviceBase::OpenDevice", slotOf(&IKSDeviceBase::OpenDevice), 15},
        {"IKSDeviceBase::CloseDevice", slotOf(&IKSDeviceBase::CloseDevice), 16},
        {"IKSDeviceBase::SetDeviceValue", slotOf(&IKSDeviceBase::SetDeviceValue), 18},
        {"IKSPOSClient::ExecuteCommand", slotOf(&IKSPOSClient::ExecuteCommand), 19},
        {"IKSLEDClient::SendText", slotOf(&IKSLEDClient::SendText), 19},
        {"IKSIDCard::GetCardNo", slotOf(&IKSIDCard::GetCardNo), 19},
        {"IKSIDCard::GetKnownPatient", slotOf(&IKSIDCard::GetKnownPatient), 21},
        {"IKSIDCard::GetHolderName", slotOf(&IKSIDCard::GetHolderName), 22},
        {"IKSIDCard::GetSexCode", slotOf(&IKSIDCard::GetSexCode), 23},
        {"IKSIDCard::GetCardText", slotOf(&IKSIDCard::GetCardText), 24},
        {"IKSIDCard::GetIDNumber", slotOf(&IKSIDCard::GetIDNumber), 25},
        {"IKSIDCard::GetNation", slotOf(&IKSIDCard::GetNation), 27},
        {"IKSIDCard::GetBirthDate", slotOf(&IKSIDCard::GetBirthDate), 28},
        {"IKSIDCard::GetAddress", slotOf(&IKSIDCard::GetAddress), 29},
        {"IKSIDCard::GetAge", slotOf(&IKSIDCard::GetAge), 33},
        {"IKSIDCard::GetAgeUnit", slotOf(&IKSIDCard::GetAgeUnit), 34},
        {"IKSIDCard::ReadCard", slotOf(&IKSIDCard::ReadCard), 39},
        {"IKSCardConsume::ExecuteCardCommand", slotOf(&IKSCardConsume::ExecuteCardCommand), 42},
        {"IKSNetPosClient::IsAvailable", slotOf(&IKSNetPosClient::IsAvailable), 3},
        {"IKSNetPosClient::ExecuteCommand", slotOf(&IKSNetPosClient::ExecuteCommand), 5},
        {"IKSCommonHttpCmd::ExecuteCommand", slotOf(&IKSCommonHttpCmd::ExecuteCommand), 5},
        {"IKSBPQCInfoClient::ExecuteCommand", slotOf(&IKSBPQCInfoClient::ExecuteCommand), 5},
        {"IKSCTIClient::SendMessage", slotOf(&IKSCTIClient::SendMessage), 20},
        {"IKSField::GetFieldName", slotOf(&IKSField::GetFieldName), 3},
        {"IKSField::SetAsBoolean", slotOf(&IKSField::SetAsBoolean), 17},
        {"IKSField::GetLastError", slotOf(&IKSField::GetLastError), 18},
        {"IKSDataSet::GetActive", slotOf(&IKSDataSet::GetActive), 3},
        {"IKSDataSet::FieldByNumber", slotOf(&IKSDataSet::FieldByNumber), 12},
        {"IKSDataSet::Execute", slotOf(&IKSDataSet::Execute), 17},
        {"IKSDataSet::SuspendScroll", slotOf(&IKSDataSet::SuspendScroll), 27},
        {"IKSDataSet::GetFieldCount", slotOf(&IKSDataSet::GetFieldCount), 34},
        {"IKSDataSet::FindField", slotOf(&IKSDataSet::FindField), 39},
        {"IKSDataSet::GetLastError", slotOf(&IKSDataSet::GetLastError), 40},
        {"IKSParams::SetCount", slotOf(&IKSParams::SetCount), 5},
        {"IKSParams::SetParam", slotOf(&IKSParams::SetParam), 7},
        {"IKSFindEvent::Find", slotOf(&IKSFindEvent::Find), 3},
        {"IKSDataPicker::GetResultSet", slotOf(&IKSDataPicker::GetResultSet), 3},
        {"IKSDataPicker::GetInputParams", slotOf(&IKSDataPicker::GetInputParams), 4},
        {"IKSDataPicker::GetOutputParams", slotOf(&IKSDataPicker::GetOutputParams), 5},
        {"IKSDataPicker::SetPickerValue", slotOf(&IKSDataPicker::SetPickerValue), 7},
        {"IKSDataPicker::Execute", slotOf(&IKSDataPicker::Execute), 8},
        {"IKSFindDialog::SetFindEvent", slotOf(&IKSFindDialog::SetFindEvent), 4},
        {"IKSFindDialog::ShowFind", slotOf(&IKSFindDialog::ShowFind), 5},
    };
    // Each mismatch is reported by its name, so one run lists every misplaced operation.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// An extension implemented in C++ and called the way a foreign host calls it:
// through the raw table of function pointers with the object as first argument.
class RecordingExtension final : public IKSExtention {
public:
    std::string last;
    // The count starts at 1 for the reference the test itself holds.
    std::uint32_t refs = 1;
    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        last = "QueryInterface";
        // Only its own identifier and those of its bases are answered. A success hands out the
        // same object with an added reference, as callers release what they get.
        if (*iid == IKSExtention::kIID || *iid == IKSInterface::kIID || *iid == IKsUnknown::kIID) {
            *obj = this;
            AddRef();
            return kOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    std::uint32_t AddRef() override { return ++refs; }
    // Release only counts down and never frees, because the object lives on the stack.
    std::uint32_t Release() override { return --refs; }
    KsResult GetVersion(double* v) override { last = "GetVersion"; *v = 2.8; return kOk; }
    // putString hands a newly allocated string to the caller, who frees it.
    KsResult GetName(KsStr* n) override { last = "GetName"; return putString(n, u"KS.Customer"); }
    KsResult GetLastError(KsStr* t) override { last = "GetLastError"; return putString(t, u"失败"); }
    KsResult GetInstance(KsHandle* h) override { last = "GetInstance"; *h = 42; return kOk; }
    KsResult GetActive(KsBool* a) override { last = "GetActive"; *a = kTrue; return kOk; }
    KsResult Execute(std::int32_t command, std::int32_t param, KsStr* text, std::int32_t* answer) override {
        last = "Execute";
        *answer = command * 10 + param;
        // The in-out string is replaced: the caller's old block is freed and a new one is written
        // back.
        return replaceString(text, u"reply");
    }
    KsResult CreateObject(IKsUnknown** obj, std::int32_t, KsStrIn name, std::int32_t* answer) override {
        // The in-string is read as a view, without taking ownership.
        last = "CreateObject:" + std::string(viewIn(name).begin(), viewIn(name).end());
        *obj = nullptr;
        *answer = 0;
        return kOk;
    }
};

template <class Fn>
Fn slotFunction(void* obj, std::size_t slot) {
    // The first pointer-sized word of a polymorphic object is its table pointer, and slot is an
    // index into that table of function pointers.
    void** table = *static_cast<void***>(obj);
    return reinterpret_cast<Fn>(table[slot]);
}

TEST(AbiSlots, ForeignCallerReachesEachExtensionOperationThroughTheRawTable) {
    RecordingExtension ext;
    // The pointer is cast to the interface first so that obj addresses the subobject whose table
    // the slot numbers describe.
    void* obj = static_cast<IKSExtention*>(&ext);

    double version = 0;
    // Slot 3 is GetVersion by the slot table, called as a plain function with the object as first
    // argument.
    EXPECT_EQ(slotFunction<KsResult (*)(void*, double*)>(obj, 3)(obj, &version), kOk);
    EXPECT_EQ(ext.last, "GetVersion");
    EXPECT_EQ(version, 2.8);

    KsStr name = nullptr;
    slotFunction<KsResult (*)(void*, KsStr*)>(obj, 4)(obj, &name);
    EXPECT_EQ(ext.last, "GetName");
    EXPECT_EQ(viewString(name), u"KS.Customer");
    // A string block starts 4 bytes before the returned pointer, at its length prefix, so that is
    // the address to free.
    std::free(reinterpret_cast<char*>(name) - 4);  // the foreign host frees as documented

    KsBool active = 0;
    slotFunction<KsResult (*)(void*, KsBool*)>(obj, 7)(obj, &active);
    EXPECT_EQ(ext.last, "GetActive");
    // The test expects the true value written by GetActive to read as -1.
    EXPECT_EQ(active, -1);

    // This string must be allocated because Execute frees it when it writes its reply.
    KsStr text = allocString(u"request");
    std::int32_t answer = 0;
    slotFunction<KsResult (*)(void*, std::int32_t, std::int32_t, KsStr*, std::int32_t*)>(obj, 8)(
        obj, 7, 3, &text, &answer);
    EXPECT_EQ(ext.last, "Execute");
    // Execute answers command * 10 + param, here 7 * 10 + 3 = 73.
    EXPECT_EQ(answer, 73);
    EXPECT_EQ(viewString(text), u"reply");
    freeString(text);

    // Starts non-null so the later check shows that CreateObject wrote null through the
    // out-pointer.
    IKsUnknown* created = reinterpret_cast<IKsUnknown*>(1);
    slotFunction<KsResult (*)(void*, IKsUnknown**, std::int32_t, KsStrIn, std::int32_t*)>(obj, 9)(
        obj, &created, 0, u"IKSGridConfig", &answer);
    EXPECT_EQ(ext.last, "CreateObject:IKSGridConfig");
    EXPECT_EQ(created, nullptr);
}

TEST(AbiStrings, BlockIsLengthPrefixedZeroTerminatedAndNullMeansEmpty) {
    // Three UTF-16 units are allocated behind a 4-byte prefix.
    KsStr s = allocString(u"会员A");
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - 4, 4);
    // The prefix holds the length in bytes, not units: 3 units of 2 bytes each give 6.
    EXPECT_EQ(bytes, 6u);
    // A zero unit follows the text, so the block also reads as a terminated string.
    EXPECT_EQ(s[3], u'\0');
    EXPECT_EQ(viewIn(s), u"会员A");  // an allocated string is a valid in-string
    EXPECT_EQ(stringUnits(s), 3u);
    freeString(s);

    // An empty string allocates nothing and comes back as null, and every reader treats null as
    // empty.
    EXPECT_EQ(allocString(u""), nullptr);
    EXPECT_TRUE(viewIn(nullptr).empty());
    EXPECT_TRUE(viewString(nullptr).empty());

    // Embedded zero units survive in out-strings (the length prefix carries them).
    const char16_t raw[] = {u'a', u'\0', u'b'};
    // adopt takes ownership of the block without copying. The length comes from the prefix, not
    // from the first zero unit.
    KsString z = KsString::adopt(allocString(raw, 3));
    EXPECT_EQ(z.view().size(), 3u);
}

TEST(AbiStrings, OwnerFreesOnPutAndReplaceFreesTheOldValue) {
    // Leaks or double frees here show under the sanitizer build.
    KsString s(u"old");
    // put() hands out the slot to write into after freeing the old value, so "old" is not leaked.
    EXPECT_EQ(putString(s.put(), u"new"), kOk);
    EXPECT_EQ(s.view(), u"new");
    // inout() passes the current value, which replaceString frees before storing the new one.
    EXPECT_EQ(replaceString(s.inout(), u"newer"), kOk);
    EXPECT_EQ(s.view(), u"newer");
    // The copy owns its own string, so resetting s leaves the copy's text intact.
    KsString copy = s;
    s.reset();
    EXPECT_EQ(copy.view(), u"newer");
    // An empty KsString passes an in-string that reads as empty.
    EXPECT_EQ(std::u16string(KsString().in()), u"");
    // A null out-pointer is refused with kPointer, and nothing is written.
    EXPECT_EQ(putString(nullptr, u"x"), kPointer);

    KsVariant v{};
    v.Type = kVtString;
    v.Str = allocString(u"值");
    // variantClear frees the string held by the variant and marks the variant empty.
    variantClear(v);
    EXPECT_EQ(v.Type, kVtEmpty);
}

TEST(AbiRecords, HostRecordFreesEveryStringField) {
    // HostRecord owns a host record and frees each of its string fields when refilled or
    // destroyed.
    HostRecord<IKsUserInfo> user;
    IKsUserInfo* r = user.put();
    r->UserId = 7;
    r->UserCode = allocString(u"admin");
    r->UserName = allocString(u"管理员");
    r->Reserved1 = allocString(u"x");
    EXPECT_EQ(viewString(user->UserName), u"管理员");
    // put() on a filled record frees its strings and zeroes it, so the user id reads 0 again.
    user.put();  // refilled: the previous strings are freed
    EXPECT_EQ(user->UserId, 0);
    // The other record types go through the same freeing on destruction; the sanitizer build
    // catches a missed field.
    HostRecord<IKsPathInfo> path;
    path.put()->WorkFolder = allocString(u"/tmp/");
    HostRecord<IKsConfigInfo> config;
    config.put()->ImeName = allocString(u"ime");
}

TEST(AbiGuids, TextParsesToWindowsLayoutAndTableIsConsistent) {
    // The identifier is compared field by field against the values of its text form.
    const KsGuid g = iid::IKSInterface;
    EXPECT_EQ(g.Data1, 0x50A2A15Fu);
    EXPECT_EQ(g.Data2, 0x9AB2u);
    EXPECT_EQ(g.Data3, 0x4DCCu);
    const std::uint8_t tail[8] = {0xBD, 0x6E, 0x2D, 0x9C, 0x1F, 0xF5, 0xCD, 0x1A};
    EXPECT_EQ(std::memcmp(g.Data4, tail, 8), 0);
    unsigned char bytes[16];
    std::memcpy(bytes, &g, 16);
    // Data1 is stored little-endian, so its lowest byte, 0x5F of 0x50A2A15F, comes first in
    // memory.
    EXPECT_EQ(bytes[0], 0x5F);  // Data1 little-endian
    // Byte 4 is the start of Data2, whose low byte 0xB2 of 0x9AB2 comes first.
    EXPECT_EQ(bytes[4], 0xB2);

    std::set<std::string> seen;
    // Every table entry must name a parent that exists in the table, or no parent. Its 16 raw
    // identifier bytes serve as the key to find repeated identifiers.
    for (const auto& e : kInterfaceTable) {
        EXPECT_TRUE(e.parent.empty() || interfaceByName(e.parent)) << e.name << " parent " << e.parent;
        std::string key(reinterpret_cast<const char*>(&e.iid), 16);
        EXPECT_TRUE(seen.insert(key).second) << e.name << " repeats an identifier";
    }
    ASSERT_NE(interfaceByName("IKSPOSClient"), nullptr);
    EXPECT_EQ(interfaceByName("IKSPOSClient")->parent, "IKSDeviceBase");
    EXPECT_EQ(interfaceByName("IKSLibrary3")->iid, IKSLibrary3::kIID);
    // The lookup is case-sensitive, so a name differing only in case finds nothing.
    EXPECT_EQ(interfaceByName("ikspOSClient"), nullptr);  // names are exact
}

// Only QueryInterface and the counting do anything; every other operation answers kNotImpl.
class Counted final : public IKSPrivileges {
public:
    int refs = 1;
    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        // The interface pointer is handed out through the derived-to-interface cast, so the caller
        // gets the right subobject address.
        if (*iid == IKSPrivileges::kIID || *iid == IKSInterface::kIID || *iid == IKsUnknown::kIID) {
            *obj = static_cast<IKSPrivileges*>(this);
            AddRef();
            return kOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++refs); }
    std::uint32_t Release() override { return static_cast<std::uint32_t>(--refs); }
    KsResult GetVersion(double*) override { return kNotImpl; }
    KsResult GetName(KsStr*) override { return kNotImpl; }
    KsResult GetLastError(KsStr*) override { return kNotImpl; }
    KsResult CheckPrivilege(std::int32_t, KsStrIn, std::int32_t, std::int32_t*) override { return kNotImpl; }
    KsResult HasPrivilege(KsStrIn, KsBool*) override { return kNotImpl; }
    KsResult PrivilegeExists(KsStrIn, KsBool*) override { return kNotImpl; }
};

TEST(AbiComPtr, ReferenceCountsFollowOwnership) {
    Counted obj;  // starts with the reference the test holds
    {
        // Wrapping a raw pointer adds a reference, 1 to 2.
        ComPtr<IKSPrivileges> a(&obj);
        EXPECT_EQ(obj.refs, 2);
        ComPtr<IKSPrivileges> b = a;
        EXPECT_EQ(obj.refs, 3);
        // A move transfers the reference, so the count stays at 3 and b becomes empty.
        ComPtr<IKSPrivileges> c = std::move(b);
        EXPECT_EQ(obj.refs, 3);
        EXPECT_FALSE(b);
        // as<> asks QueryInterface, whose success adds a reference (4).
        auto base = a.as<IKSInterface>();
        EXPECT_EQ(obj.refs, 4);
        // A refused interface yields an empty pointer and leaves the count unchanged.
        EXPECT_FALSE(a.as<IKSLibrary2>());
        EXPECT_EQ(obj.refs, 4);
        // Converting to a base-interface pointer is a copy and adds a reference (5).
        ComPtr<IKsUnknown> widened = c;
        EXPECT_EQ(obj.refs, 5);
        IKSPrivileges* out = nullptr;
        // copyTo gives a raw pointer that carries its own reference (6).
        EXPECT_EQ(a.copyTo(&out), kOk);
        EXPECT_EQ(obj.refs, 6);
        // adopt takes over that reference without adding one.
        auto adopted = ComPtr<IKSPrivileges>::adopt(out);
        EXPECT_EQ(obj.refs, 6);
        *adopted.put() = nullptr;  // put() releases what it held
        EXPECT_EQ(obj.refs, 5);
        a = a;  // self-assignment keeps the count
        EXPECT_EQ(obj.refs, 5);
    }
    // Leaving the scope releases a, c, base and widened, 5 - 4 = 1. adopted was already empty and
    // b had moved away, so only the test's own reference remains.
    EXPECT_EQ(obj.refs, 1);
    // Reserved6 is not overridden here, so its inherited answer is what the test expects.
    EXPECT_EQ(static_cast<IKSPrivileges&>(obj).Reserved6(), kNotImpl);  // placeholders answer kNotImpl
}

}  // namespace
