/*
 * Simulates three host components whose behaviour comes from simulator settings read anew at each
 * call. The insurance component answers a count command and a card read; the card read fills the
 * module's XML row document from key=value card lines. The plugin container hands out an
 * identity-card reader, and each read of that reader consults the current card settings. The
 * patient editor answers edit requests from a setting. registerInsuranceSimulators declares each
 * component's settings and adds a factory that yields no object while that component's Enabled
 * flag is off.
 */
#include "host/insurance_sim.h"

#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <string_view>

#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "host/card_reader.h"
#include "host/com_support.h"

namespace ks::host {

namespace {

constexpr std::int32_t kCountCommand = 100001;
constexpr std::int32_t kReadCardCommand = 100210;

// The columns of the personal information record; every other card line belongs
// to the registration record.
constexpr std::string_view kPersonFields[] = {"PtName", "Sex",     "BirthDay", "Age",   "IDNumber",
                                              "Folk",   "Address", "PtType",   "ownPay"};

// A case-insensitive linear scan over the nine person columns.
bool isPersonField(std::string_view name) {
    for (std::string_view f : kPersonFields)
        if (equalsIgnoreCase(f, name)) return true;
    return false;
}

// The first "Ie" row under root/section, created when missing.
pugi::xml_node firstRow(pugi::xml_node root, const char* section) {
    pugi::xml_node s = root.child(section);
    if (!s) s = root.append_child(section);
    pugi::xml_node row = s.child("Ie");
    // An existing section and its first Ie row are reused, so attributes the module already sent
    // stay; only a newly created row gets RecordID 1.
    if (!row) {
        row = s.append_child("Ie");
        row.append_attribute("RecordID") = "1";
    }
    return row;
}

void setAttribute(pugi::xml_node row, const std::string& name, const std::string& value) {
    // An attribute the request already carries is overwritten in place, because pugixml's
    // append_attribute would add a second attribute of the same name.
    pugi::xml_attribute a = row.attribute(name.c_str());
    if (!a) a = row.append_attribute(name.c_str());
    a.set_value(value.c_str());
}

class InsuranceComponent final : public HostExtension<> {
public:
    explicit InsuranceComponent(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult GetVersion(double* v) override { return putOut(v, 1.0); }
    KsResult GetName(KsStr* name) override { return guard([&] { return putUtf8(name, "Ks.Insurance"); }); }
    KsResult Execute(std::int32_t command, std::int32_t param, KsStr* text, std::int32_t* answer) override {
        KS_CHECK_OUT(answer);
        return guard([&] {
            // A null text counts as an empty request. The reply starts as the request, so an
            // answer that leaves it untouched writes nothing back.
            const std::string request = text ? utf16ToUtf8(viewString(*text)) : std::string();
            std::string reply = request;
            // Any failure other than out-of-memory becomes answer 3 with its message kept as the
            // last error; bad_alloc is rethrown to guard.
            try {
                *answer = run(command, param, request, reply);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                setError(e.what());
                *answer = 3;
            }
            // A success clears an earlier error, so the module never reads stale text after answer
            // 1.
            if (*answer == 1) setError({});
            // The caller's string is replaced only when a text was passed and the reply differs
            // from the request.
            if (text && reply != request) replaceString(text, utf8ToUtf16(reply));
            // For answer 3 the log shows the error text, because run throws before assigning
            // reply, which therefore still holds the request.
            core_->writeLog(0, "Ks.Insurance", "Execute",
                            "command=" + std::to_string(command) + "\r\nparam=" + std::to_string(param) +
                                "\r\nrequest=" + request + "\r\nanswer=" + std::to_string(*answer) +
                                "\r\nreply=" + (*answer == 3 ? lastError() : reply),
                            "Execute");
            return kOk;
        });
    }

private:
    int run(std::int32_t command, std::int32_t param, const std::string& request, std::string& reply) {
        HostCore& core = *core_;
        if (command == kCountCommand) {
            // A non-empty CountReply is answered as it stands; otherwise Count is wrapped, so
            // Count 3 gives <ROOT><COUNT>3</COUNT></ROOT>.
            const std::string raw = readSimulatorSetting(core, insurance_setting::CountReply);
            reply = raw.empty() ? "<ROOT><COUNT>" + readSimulatorSetting(core, insurance_setting::Count) +
                                      "</COUNT></ROOT>"
                                : raw;
            return 1;
        }
        if (command != kReadCardCommand) throw Error("Ks.Insurance 不支持命令 " + std::to_string(command) + ".");
        // Result is trimmed, so " 2 " still means cancelled. Answer 2 leaves the request text
        // unchanged, and any value other than 1 or 2 fails with ErrorText.
        const std::string result = trim(readSimulatorSetting(core, insurance_setting::Result));
        if (result == "2") return 2;
        if (result != "1") throw Error(readSimulatorSetting(core, insurance_setting::ErrorText));
        const std::string raw = readSimulatorSetting(core, insurance_setting::CardReply);
        // A non-empty CardReply skips card parsing and XML handling entirely, even when the
        // request would not parse.
        if (!raw.empty()) {
            reply = raw;
            return 1;
        }
        const KeyValueText card = KeyValueText::parse(readSimulatorSetting(core, insurance_setting::Card));
        if (card.empty()) throw Error("没有读到医保卡.");
        pugi::xml_document doc;
        // A request that pugixml refuses fails with a message; a parsed document without a root
        // element gets a Root element added.
        if (!doc.load_string(request.c_str())) throw Error("医保读卡请求不是有效的XML文档.");
        pugi::xml_node root = doc.document_element();
        if (!root) root = doc.append_child("Root");
        pugi::xml_node person = firstRow(root, "PersonInfo");
        pugi::xml_node registration = firstRow(root, "IAR1");
        // IAA01 is set from param before the card lines are applied, so a card line named IAA01
        // overrides it.
        setAttribute(registration, "IAA01", std::to_string(param));
        for (const KeyValueText::Entry& e : card.entries()) {
            // The address of find's answer is compared with this entry's value rather than the
            // text, so duplicate names with equal values are still written only once.
            if (card.find(e.name) != &e.value) continue;  // the first line of a name wins
            setAttribute(isPersonField(e.name) ? person : registration, e.name, e.value);
        }
        std::ostringstream out;
        // format_raw prints without indentation or line breaks, and printing root instead of doc
        // leaves out any declaration node.
        root.print(out, "", pugi::format_raw);
        reply = out.str();
        return 1;
    }

    std::shared_ptr<HostCore> core_;
};

// The card lying on the container's identity card reader, read anew at each read.
std::optional<PlacedCard> cardOnReader(HostCore& core) {
    // The Enabled check happens at every read, so a reader handed out earlier starts failing once
    // the container is disabled.
    if (!simulatorFlag(core, container_setting::Enabled)) throw Error("身份证读卡器不可用.");
    PlacedCard placed;
    placed.fault = readSimulatorSetting(core, container_setting::Fault);
    const KeyValueText card = KeyValueText::parse(readSimulatorSetting(core, container_setting::Card));
    // With no card and no fault nothing is on the reader; a fault alone still yields a PlacedCard
    // carrying the fault text.
    if (card.empty() && placed.fault.empty()) return std::nullopt;
    KeyValueText carried;
    for (const KeyValueText::Entry& e : card.entries()) {
        // The first IDNumber line becomes the card number and is kept out of the holder text;
        // every other line is carried into holder.
        if (equalsIgnoreCase(e.name, "IDNumber")) {
            if (placed.cardNo.empty()) placed.cardNo = e.value;
        } else {
            carried.add(e.name, e.value);
        }
    }
    placed.holder = carried.text();
    return placed;
}

class PluginContainer final : public HostExtension<> {
public:
    explicit PluginContainer(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult GetVersion(double* v) override { return putOut(v, 1.0); }
    KsResult GetName(KsStr* name) override { return guard([&] { return putUtf8(name, "KS.Plugin.Container"); }); }
    KsResult CreateObject(IKsUnknown** obj, std::int32_t param, KsStrIn name, std::int32_t* answer) override {
        // A failure of the base CreateObject is returned as it stands; a name not listed in
        // Objects returns kOk with no reader created here.
        if (const KsResult r = HostExtension::CreateObject(obj, param, name, answer); failed(r)) return r;
        return guard([&] {
            const std::string objects = readSimulatorSetting(*core_, container_setting::Objects);
            if (!settingLists(objects, fromAbi(name))) return kOk;
            // The reader holds only a weak reference, so it does not keep the host core alive;
            // once the core is gone, each read throws.
            std::weak_ptr<HostCore> weak = core_;
            *obj = createCardReader(core_, [weak]() -> std::optional<PlacedCard> {
                const std::shared_ptr<HostCore> core = weak.lock();
                if (!core) throw Error("身份证读卡器不可用.");
                return cardOnReader(*core);
            });
            *answer = 1;
            return kOk;
        });
    }

private:
    std::shared_ptr<HostCore> core_;
};

// The patient editor: records which patient it was asked to edit and answers
// as the person closed it.
class PatientComponent final : public HostExtension<> {
public:
    explicit PatientComponent(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult GetVersion(double* v) override { return putOut(v, 1.0); }
    KsResult GetName(KsStr* name) override { return guard([&] { return putUtf8(name, "KS.Patient"); }); }
    KsResult Execute(std::int32_t command, std::int32_t param, KsStr* text, std::int32_t* answer) override {
        KS_CHECK_OUT(answer);
        return guard([&] {
            const std::string request = text ? utf16ToUtf8(viewString(*text)) : std::string();
            *answer = command == kEditCommand && trim(readSimulatorSetting(*core_, patient_setting::Result)) == "1";
            core_->writeLog(0, "KS.Patient", "Execute",
                            "command=" + std::to_string(command) + "\r\nparam=" + std::to_string(param) +
                                "\r\nrequest=" + request + "\r\nanswer=" + std::to_string(*answer),
                            "Execute");
            return kOk;
        });
    }

private:
    static constexpr std::int32_t kEditCommand = 309;
    std::shared_ptr<HostCore> core_;
};

}  // namespace

// Settings are registered per component before its factory. Each factory checks Enabled at
// creation time, so turning it off takes the component away for later creations.
void registerInsuranceSimulators(HostCore& core) {
    namespace is = insurance_setting;
    namespace cs = container_setting;
    registerSimulator("Ks.Insurance",
                      {is::Enabled, is::Count, is::Result, is::ErrorText, is::Card, is::CountReply, is::CardReply});
    registerSimulator("KS.Plugin.Container", {cs::Enabled, cs::Objects, cs::Card, cs::Fault});
    core.components().add("Ks.Insurance", [](const std::shared_ptr<HostCore>& c) {
        if (!simulatorFlag(*c, insurance_setting::Enabled)) return ComPtr<IKSExtention>();
        return ComPtr<IKSExtention>::adopt(new InsuranceComponent(c));
    });
    core.components().add("KS.Plugin.Container", [](const std::shared_ptr<HostCore>& c) {
        if (!simulatorFlag(*c, container_setting::Enabled)) return ComPtr<IKSExtention>();
        return ComPtr<IKSExtention>::adopt(new PluginContainer(c));
    });
    registerSimulator("KS.Patient", {patient_setting::Enabled, patient_setting::Result});
    core.components().add("KS.Patient", [](const std::shared_ptr<HostCore>& c) {
        if (!simulatorFlag(*c, patient_setting::Enabled)) return ComPtr<IKSExtention>();
        return ComPtr<IKSExtention>::adopt(new PatientComponent(c));
    });
}

}  // namespace ks::host
