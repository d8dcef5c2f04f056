// The simulated online pay channels, HTTP commands, process-quality events and
// telephony of the host (device_sims.h).
#include <charconv>
#include <cstdio>
#include <string>

#include "base/currency.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "host/device_sims.h"
#include "host/object_service.h"
#include "host/sim_device.h"

namespace ks::host {

namespace {

// The names under which the non-channel simulators register their settings and write their log
// records.
constexpr const char* kHttpSimulator = "IKSCommonHttpCmd";
constexpr const char* kBpqcSimulator = "IKSBPQCInfoClient";
constexpr const char* kCtiSimulator = "IKSCTIClient";
// The only command a pay channel handles when no canned Reply is set.
constexpr std::int32_t kPayCommand = 1;
// HttpCommands answers these two commands with just Result=<n>, without parsing the request.
constexpr std::int32_t kBankPush = 200008;
constexpr std::int32_t kAccountMessage = 200009;


// A refusal of the service: answered 0 with its text.
struct Refused : Error {
    using Error::Error;
};

// Reads an integer setting after trimming it. Text that is not wholly a number gives 0: "12a" and
// "" give 0, while "-3" gives -3.
int settingInt(HostCore& core, const SimulatorSetting& s) {
    const std::string text = trim(readSimulatorSetting(core, s));
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

// Records a paid order; its number is Prefix and the order's id.
std::string recordOrder(HostCore& core, const std::string& channel, const std::string& prefix,
                        const std::string& billNo, long long patient, Currency amount) {
    HostDb& db = core.db();
    // The insert and the numbering update share one transaction, committed only after both, so the
    // number is written together with the row it is derived from.
    HostDb::Transaction tx(db);
    db.exec("INSERT INTO KsNetPayOrder (Channel, BillNo, VAA01, Amount, MadeAt) VALUES (?, ?, ?, ?, ?)",
            {Value(channel), Value(billNo), Value(patient), Value(amount.format(4)),
             Value(core.clock().now().toDateTimeText())});
    // Read on the same connection right after the insert, inside the transaction, so it is this
    // row's id.
    const long long id = db.connection().lastInsertId();
    char no[48];
    // The id is padded to eight digits: prefix "WX" and id 42 give "WX00000042"; a larger id
    // simply makes the number longer.
    std::snprintf(no, sizeof no, "%s%08lld", prefix.c_str(), id);
    db.exec("UPDATE KsNetPayOrder SET OrderNo = ? WHERE OrderId = ?", {Value(std::string(no)), Value(id)});
    tx.commit();
    return no;
}

// Turns a malformed request into a Refused, so the call answers 0 with the parser's text instead
// of failing.
KeyValueText parseRequest(const std::string& request) {
    try {
        return KeyValueText::parse(request);
    } catch (const Error& e) {
        throw Refused(std::string("请求格式错误：") + e.what());
    }
}

// A missing, unparseable, zero or negative amount refuses; Amount=0 and Amount=abc both refuse,
// quoting the text as given.
Currency positiveAmount(const KeyValueText& req, const char* name) {
    Currency amount;
    if (!Currency::tryParse(req.value(name), amount) || amount <= Currency())
        throw Refused("支付金额[" + req.value(name) + "]无效.");
    return amount;
}

// A missing or non-numeric VAA01 becomes a refusal too.
long long patientOf(const KeyValueText& req) {
    try {
        return req.intValue("VAA01");
    } catch (const Error& e) {
        throw Refused(e.what());
    }
}

// Runs one exchange of a service object: the text in, the answer and the reply
// out, the record in the host log. A refusal answers 0 with "ErrMsg=" + its text.
template <class F>
std::int32_t exchange(HostCore& core, const std::string& simulator, std::int32_t command, KsStr* text, F&& run) {
    // A null text is treated as an empty request, and then no reply is written back.
    const std::string request = text ? utf16ToUtf8(viewString(*text)) : std::string();
    std::string reply;
    std::int32_t result = 0;
    // Only Refused is caught here. Any other exception skips the log and the reply and propagates
    // into plainCall's guarded call, which answers 0.
    try {
        result = run(request, reply);
    } catch (const Refused& e) {
        KeyValueText out;
        out.add("ErrMsg", e.what());
        reply = out.text();
        result = 0;
    }
    // Logged after a refusal has been turned into its reply, so the record shows exactly what the
    // caller receives.
    simulatorLog(core, simulator, "Execute",
                 "command=" + std::to_string(command) + "\r\nrequest=" + request + "\r\nanswer=" +
                     std::to_string(result) + "\r\nreply=" + reply);
    // The text parameter is both input and output: the caller's string is replaced with the reply.
    if (text) replaceString(text, utf8ToUtf16(reply));
    return result;
}

// Runs body as a plain call: a failure answers 0 (the text in the log).
template <class Obj, class F>
std::int32_t plainCall(Obj& obj, HostCore& core, const std::string& simulator, F&& body) noexcept {
    // callGuarded keeps exceptions from crossing the interface; when the body fails, the object's
    // failure text is logged and the call answers 0.
    std::int32_t result = 0;
    const KsResult r = obj.callGuarded([&] {
        result = body();
        return kOk;
    });
    if (failed(r)) {
        // The logging is guarded as well: the function is noexcept, so an exception escaping here
        // would terminate the process.
        try {
            simulatorLog(core, simulator, "Execute", obj.failure());
        } catch (...) {
        }
        return 0;
    }
    return result;
}

// Gives the free helper plainCall public access to the guard and lastError of the RefCounted base.
template <class I>
class ServiceObject : public RefCounted<I> {
public:
    template <class F>
    KsResult callGuarded(F&& body) noexcept {
        return this->guard(std::forward<F>(body));
    }
    std::string failure() const { return this->lastError(); }
};

class NetPayChannel final : public ServiceObject<IKSNetPosClient> {
public:
    // All four pay channels share this class and differ only in their settings entry and their
    // order-number prefix.
    NetPayChannel(std::shared_ptr<HostCore> core, const NetPaySettings& s, std::string prefix)
        : core_(std::move(core)), s_(s), prefix_(std::move(prefix)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSNetPosClient::kIID});
    }
    // True only when the body returned 1; a failure inside it answers 0 and therefore false.
    KsBool IsAvailable() override {
        return toKsBool(plainCall(*this, *core_, s_.name, [&] { return available() ? 1 : 0; }) == 1);
    }
    std::int32_t ExecuteCommand(std::int32_t command, KsStr* text) override {
        return plainCall(*this, *core_, s_.name, [&] {
            return exchange(*core_, s_.name, command, text, [&](const std::string& request, std::string& reply) {
                return pay(command, request, reply);
            });
        });
    }

private:
    // Counts as available unless the trimmed Available setting is exactly "0", so an empty setting
    // counts as available.
    bool available() {
        return simulatorFlag(*core_, s_.Enabled) && trim(readSimulatorSetting(*core_, s_.Available)) != "0";
    }

    // The checks run in a fixed order: enabled, then available. A non-empty Reply setting then
    // wins over everything else, answering 1 or 0 by the Result setting whatever the command or
    // request is. Only without a canned reply does a Result of "0" refuse with DeclineText, does a
    // command other than 1 refuse, and is a real order recorded.
    std::int32_t pay(std::int32_t command, const std::string& request, std::string& reply) {
        HostCore& c = *core_;
        if (!simulatorFlag(c, s_.Enabled)) throw Refused(std::string(s_.name) + " 已关闭.");
        if (!available()) throw Refused(std::string(s_.name) + " 支付通道不可用.");
        const std::string raw = readSimulatorSetting(c, s_.Reply);
        const bool approve = trim(readSimulatorSetting(c, s_.Result)) != "0";
        if (!raw.empty()) {
            reply = raw;
            return approve ? 1 : 0;
        }
        if (!approve) throw Refused(readSimulatorSetting(c, s_.DeclineText));
        if (command != kPayCommand) throw Refused(std::string(s_.name) + " 不支持命令 " + std::to_string(command) + ".");
        const KeyValueText req = parseRequest(request);
        const Currency amount = positiveAmount(req, "Amount");
        const std::string order = recordOrder(c, s_.name, prefix_, req.value("BillNo"), patientOf(req), amount);
        KeyValueText out;
        // Echoes each request field except HWND, in any letter case. Only the entry whose value
        // find() returns for that name is echoed, so a name given twice appears once.
        for (const KeyValueText::Entry& e : req.entries())
            if (!equalsIgnoreCase(e.name, "HWND") && req.find(e.name) == &e.value) out.add(e.name, e.value);
        // Amount is written from the parsed Currency rather than as typed; WXPayID carries the
        // recorded order number on every channel.
        out.set("Amount", amount.toString());
        out.add("WXPayID", order);
        out.add("PayAmount", amount.toString());
        reply = out.text();
        return 1;
    }

    std::shared_ptr<HostCore> core_;
    NetPaySettings s_;
    std::string prefix_;
};

class HttpCommands final : public ServiceObject<IKSCommonHttpCmd> {
public:
    explicit HttpCommands(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSCommonHttpCmd::kIID});
    }
    KsBool IsAvailable() override {
        return toKsBool(plainCall(*this, *core_, kHttpSimulator, [&] { return available() ? 1 : 0; }) == 1);
    }
    std::int32_t ExecuteCommand(std::int32_t command, KsStr* text) override {
        return plainCall(*this, *core_, kHttpSimulator, [&] {
            return exchange(*core_, kHttpSimulator, command, text, [&](const std::string& request, std::string& reply) {
                return run(command, request, reply);
            });
        });
    }

private:
    bool available() {
        return simulatorFlag(*core_, http_setting::Enabled) &&
               trim(readSimulatorSetting(*core_, http_setting::Available)) != "0";
    }

    // A canned Reply answers the Result setting as it stands, even 0 or a negative value. Without
    // one, a Result of 0 or less refuses with the ErrMsg setting.
    std::int32_t run(std::int32_t command, const std::string& request, std::string& reply) {
        HostCore& c = *core_;
        if (!available()) throw Refused("HTTP命令服务不可用.");
        const std::string raw = readSimulatorSetting(c, http_setting::Reply);
        const int result = settingInt(c, http_setting::Result);
        if (!raw.empty()) {
            reply = raw;
            return result;
        }
        if (result <= 0) throw Refused(readSimulatorSetting(c, http_setting::ErrMsg));
        if (command == kBankPush || command == kAccountMessage) {
            reply = "Result=" + std::to_string(result);
            return result;
        }
        // Every other command counts as a bill payment only when the request carries BillAmount.
        const KeyValueText req = parseRequest(request);
        if (!req.contains("BillAmount")) throw Refused("不支持的命令 " + std::to_string(command) + ".");
        Currency money = positiveAmount(req, "BillAmount");
        // A non-empty Money setting replaces the requested amount, after the requested amount has
        // passed the positive check. For example, BillAmount=10 with Money=8 records and answers
        // 8.
        const std::string forced = trim(readSimulatorSetting(c, http_setting::Money));
        if (!forced.empty() && !Currency::tryParse(forced, money))
            throw Refused("模拟设置 Money[" + forced + "]不是金额.");
        // Orders here take the prefix HTTP, so id 7 becomes HTTP00000007.
        const std::string order = recordOrder(c, kHttpSimulator, "HTTP", req.value("BillID"), patientOf(req), money);
        KeyValueText out;
        out.add("PayBillNo", order);
        out.add("Money", money.toString());
        out.add("BillID", req.value("BillID"));
        reply = out.text();
        return result;
    }

    std::shared_ptr<HostCore> core_;
};

class ProcessQuality final : public ServiceObject<IKSBPQCInfoClient> {
public:
    explicit ProcessQuality(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSBPQCInfoClient::kIID});
    }
    KsBool IsAvailable() override {
        return toKsBool(plainCall(*this, *core_, kBpqcSimulator, [&] { return available() ? 1 : 0; }) == 1);
    }
    // The event is only logged; the answer is the Result setting while the service is available,
    // and 0 otherwise.
    std::int32_t ExecuteCommand(std::int32_t command, KsStrIn text, std::int32_t param) override {
        return plainCall(*this, *core_, kBpqcSimulator, [&] {
            const std::string event = fromAbi(text);
            const std::int32_t result = available() ? settingInt(*core_, bpqc_setting::Result) : 0;
            simulatorLog(*core_, kBpqcSimulator, "Execute",
                         "command=" + std::to_string(command) + "\r\nparam=" + std::to_string(param) +
                             "\r\ntext=" + event + "\r\nanswer=" + std::to_string(result));
            return result;
        });
    }

private:
    bool available() {
        return simulatorFlag(*core_, bpqc_setting::Enabled) &&
               trim(readSimulatorSetting(*core_, bpqc_setting::Available)) != "0";
    }

    std::shared_ptr<HostCore> core_;
};

class Telephony final : public ServiceObject<IKSCTIClient> {
public:
    explicit Telephony(std::shared_ptr<HostCore> core) : core_(std::move(core)) {}

    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSCTIClient::kIID});
    }
    // Answers 1 whenever the simulator is enabled, and logs every message either way.
    std::int32_t SendMessage(std::int32_t patient, std::int32_t value, std::int32_t kind, KsStrIn text) override {
        return plainCall(*this, *core_, kCtiSimulator, [&] {
            const std::int32_t result = simulatorFlag(*core_, cti_setting::Enabled) ? 1 : 0;
            simulatorLog(*core_, kCtiSimulator, "SendMessage",
                         "VAA01=" + std::to_string(patient) + "\r\nValue=" + std::to_string(value) +
                             "\r\nKind=" + std::to_string(kind) + "\r\nText=" + fromAbi(text) +
                             "\r\nanswer=" + std::to_string(result));
            return result;
        });
    }

private:
    std::shared_ptr<HostCore> core_;
};

}  // namespace

void registerNetServiceSimulators(HostCore& core) {
    // The prefixes pair by index with the first four entries of kNetPayChannels and begin each
    // channel's order numbers.
    const char* prefixes[] = {"WX", "ZFB", "WXM", "ZFBM"};
    for (int i = 0; i < 4; ++i) {
        const NetPaySettings& s = kNetPayChannels[i];
        registerSimulator(s.name, {s.Enabled, s.Available, s.Result, s.DeclineText, s.Reply});
        const std::string prefix = prefixes[i];
        // The factory keeps a reference to the table entry s and a copy of prefix, so every
        // created channel reads its settings from that entry.
        registerObjectService(
            core, s.name,
            [&s, prefix](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new NetPayChannel(c, s, prefix); },
            [&s](HostCore& c) { return simulatorFlag(c, s.Enabled); });
    }
    namespace hs = http_setting;
    registerSimulator(kHttpSimulator, {hs::Enabled, hs::Available, hs::Result, hs::ErrMsg, hs::Money, hs::Reply});
    registerObjectService(
        core, kHttpSimulator, [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new HttpCommands(c); },
        [](HostCore& c) { return simulatorFlag(c, hs::Enabled); });
    namespace bs = bpqc_setting;
    registerSimulator(kBpqcSimulator, {bs::Enabled, bs::Available, bs::Result});
    registerObjectService(
        core, kBpqcSimulator, [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new ProcessQuality(c); },
        [](HostCore& c) { return simulatorFlag(c, bs::Enabled); });
    registerSimulator(kCtiSimulator, {cti_setting::Enabled});
    registerObjectService(
        core, kCtiSimulator, [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new Telephony(c); },
        [](HostCore& c) { return simulatorFlag(c, cti_setting::Enabled); });
}

// Registers all the host's device and service simulators on the core in one call.
void registerDeviceSimulators(HostCore& core) {
    registerPosSimulator(core);
    registerDisplaySimulator(core);
    registerNetServiceSimulators(core);
    registerCardPrintSimulator(core);
}

}  // namespace ks::host
