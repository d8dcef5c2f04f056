// The simulated bank-card terminal "UnionPayPOS" (device_sims.h).
#include <charconv>
#include <cstdio>
#include <string>

#include "base/currency.h"
#include "base/hex.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "host/device_sims.h"
#include "host/object_service.h"
#include "host/sim_device.h"

namespace ks::host {

namespace {

// The device name this simulator answers to and registers its settings under.
constexpr const char* kSimulator = "UnionPayPOS";
constexpr std::int32_t kSale = 1;
constexpr std::int32_t kRefund = 2;


// A declined transaction: the terminal answers 0 with this text.
struct Declined : Error {
    using Error::Error;
};

// The voucher number is the transaction id padded to six digits, so 42 gives 000042. The text is
// converted to GBK and sent as hex.
std::string voucher(const char* what, long long id) {
    char no[32];
    std::snprintf(no, sizeof no, "%06lld", id);
    return toHex(utf8ToGbk(std::string(what) + " 凭证号" + no));
}

class PosTerminal final : public SimulatedDevice<IKSPOSClient> {
public:
    explicit PosTerminal(std::shared_ptr<HostCore> core)
        : SimulatedDevice(std::move(core), kSimulator, pos_setting::Enabled) {}

    // Every failure other than running out of memory becomes the reply text with answer 0, so the
    // module always gets text back. The exchange is logged either way, and the caller's text is
    // overwritten with the reply.
    std::int32_t ExecuteCommand(std::int32_t command, KsStr* text) override {
        return answer([&] {
            const std::string request = text ? utf16ToUtf8(viewString(*text)) : std::string();
            std::string reply;
            std::int32_t result = 0;
            try {
                requireReady();
                result = run(command, request, reply);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                reply = e.what();
                result = 0;
            }
            log("Execute", "command=" + std::to_string(command) + "\r\nrequest=" + request +
                               "\r\nanswer=" + std::to_string(result) + "\r\nreply=" + reply);
            if (text) replaceString(text, utf8ToUtf16(reply));
            return result;
        });
    }

protected:
    bool knows(const std::string& device) override { return equalsIgnoreCase(device, kSimulator); }

private:
    // Works from the simulator settings first. A non-empty Reply setting is sent as it stands,
    // with approval taken from the Result setting, and skips every check and record below.
    // Otherwise a Result of "0" declines with the configured text.
    std::int32_t run(std::int32_t command, const std::string& request, std::string& reply) {
        HostCore& c = core();
        const std::string raw = readSimulatorSetting(c, pos_setting::Reply);
        const bool approve = trim(readSimulatorSetting(c, pos_setting::Result)) != "0";
        if (!raw.empty()) {
            reply = raw;
            return approve ? 1 : 0;
        }
        if (!approve) throw Declined(readSimulatorSetting(c, pos_setting::DeclineText));
        if (command != kSale && command != kRefund) throw Declined("POS不支持命令 " + std::to_string(command) + ".");
        KeyValueText req;
        try {
            req = KeyValueText::parse(request);
        } catch (const Error& e) {
            throw Declined(std::string("交易请求格式错误：") + e.what());
        }
        Currency amount;
        // Zero and negative amounts are refused as well as unreadable ones.
        if (!Currency::tryParse(req.value("TransAmount"), amount) || amount <= Currency())
            throw Declined("交易金额[" + req.value("TransAmount") + "]无效.");
        Currency approved = amount;
        // A non-empty Amount setting makes the terminal approve that amount instead of the
        // requested one; both are stored, as Amount and Requested.
        const std::string forced = trim(readSimulatorSetting(c, pos_setting::Amount));
        if (!forced.empty() && !Currency::tryParse(forced, approved))
            throw Declined("模拟设置 Amount[" + forced + "]不是金额.");
        std::string memo;
        try {
            memo = gbkToUtf8(hexToString(req.value("Memo")));
        } catch (const Error&) {
            throw Declined("交易备注[" + req.value("Memo") + "]不是十六进制文本.");
        }
        // TransId is read for every command but only used for a refund, where it names the sale
        // unless FAF01 does.
        long long patient = 0, original = 0;
        try {
            patient = req.intValue("VAA01");
            original = req.intValue("TransId");
        } catch (const Error& e) {
            throw Declined(e.what());
        }

        long long record = 0;  // FAF01: the hospital's record of the sale a refund names
        if (command == kRefund) {
            try {
                record = req.contains("FAF01") ? req.intValue("FAF01") : 0;
            } catch (const Error& e) {
                throw Declined(e.what());
            }
        }

        // The refund check and both inserts run in one transaction, committed only after all of
        // them succeed, so nothing is committed when a decline is thrown midway.
        HostDb::Transaction tx(c.db());
        HostDb& db = c.db();
        // Where the database has the hospital's terminal record FAF1, every
        // approved transaction is written there too, as a site's terminal
        // component does (FAF03 the terminal's TransId), and a refund may name
        // its sale by that record (FAF01) instead of the terminal's TransId.
        const bool hospital = db.tableExists("FAF1");
        Value saleRecord;  // FAF01A of a refund's record
        if (command == kRefund) {
            Currency left;
            if (record > 0 && hospital) {
                // What is left to refund is the sale's FAF04 plus its refunds, which are stored
                // negative and point back through FAF01A: a sale of 100 with one refund row of -30
                // leaves 70. Only rows with FAF05 = 1 count as sales.
                const auto sale = db.rows(
                    "SELECT s.FAF03, s.FAF04 + COALESCE((SELECT SUM(r.FAF04) FROM FAF1 r WHERE r.FAF01A = s.FAF01), 0)"
                    " FROM FAF1 s WHERE s.FAF01 = ? AND s.FAF05 = 1",
                    {Value(record)});
                if (sale.empty()) throw Declined("原交易[" + std::to_string(record) + "]不存在.");
                const std::string trans = sale[0][0].isNull() ? std::string() : trim(sale[0][0].asString());
                long long number = 0;
                const auto [end, ec] = std::from_chars(trans.data(), trans.data() + trans.size(), number);
                // The terminal's TransId is taken from FAF03 only when the whole text is a number;
                // otherwise the refund is recorded against 0.
                original = ec == std::errc() && end == trans.data() + trans.size() ? number : 0;
                left = sale[0][1].asCurrency();
                saleRecord = Value(record);
            } else {
                const auto sale = db.rows("SELECT Amount FROM KsPosTransaction WHERE TransId = ? AND Kind = 1",
                                          {Value(original)});
                if (sale.empty()) throw Declined("原交易[" + std::to_string(original) + "]不存在.");
                // Here refunds are stored positive and subtracted: a sale of 100 with refunds of
                // 30 and 20 leaves 50.
                left = Currency::parse(sale[0][0].asString());
                for (const auto& r : db.rows("SELECT Amount FROM KsPosTransaction WHERE RefundOf = ? AND Kind = 2",
                                             {Value(original)}))
                    left -= Currency::parse(r[0].asString());
                // The hospital record of the sale is looked up by the terminal id written as text,
                // the same form FAF03 is written in below.
                if (hospital) saleRecord = db.scalar("SELECT MIN(FAF01) FROM FAF1 WHERE FAF03 = ? AND FAF05 = 1",
                                                     {Value(std::to_string(original))});
            }
            if (approved > left)
                throw Declined("退货金额超过原交易可退金额[" + left.format(2) + "].");
        }
        const std::string madeAt = c.clock().now().toDateTimeText();
        db.exec(
            "INSERT INTO KsPosTransaction (Kind, Amount, Requested, VAA01, BillNo, Memo, RefundOf, MadeAt, Workstation)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {Value(command), Value(approved.format(4)), Value(amount.format(4)), Value(patient),
             Value(req.value("BillNo")), Value(memo), Value(command == kRefund ? original : 0LL), Value(madeAt),
             Value(c.workstation().name)});
        // The new row's id becomes the TransId returned to the module and the FAF03 of the
        // hospital record.
        const long long id = db.connection().lastInsertId();
        if (hospital) {
            // FAF01 is numbered by hand as one more than the largest so far, which gives 1 in an
            // empty table.
            const long long next = db.scalar("SELECT COALESCE(MAX(FAF01), 0) FROM FAF1").asInt() + 1;
            db.exec("INSERT INTO FAF1 (FAF01, VAA01, FAF03, FAF04, FAF05, FAF01A, FAF06, FAF08)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {Value(next), Value(patient), Value(std::to_string(id)),
                     Value(command == kRefund ? -approved : approved), Value(command), saleRecord, Value(madeAt),
                     Value(memo)});
        }
        tx.commit();
        // The approved amount is answered with two decimals, although it is stored with four.
        KeyValueText out;
        out.add("TransAmountOk", approved.format(2));
        out.add("TransId", id);
        out.add("TransHISNo", voucher(command == kSale ? "银联消费" : "银联退货", id));
        out.add("BillNo", req.value("BillNo"));
        reply = out.text();
        return 1;
    }
};

}  // namespace

// Registers the settings a tester can change and the IKSPOSClient service, which the host offers
// only while the Enabled setting is on. Each created object is a new terminal bound to the core.
void registerPosSimulator(HostCore& core) {
    namespace ps = pos_setting;
    registerSimulator(kSimulator, {ps::Enabled, ps::Result, ps::DeclineText, ps::Amount, ps::Reply});
    registerObjectService(
        core, "IKSPOSClient", [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new PosTerminal(c); },
        [](HostCore& c) { return simulatorFlag(c, pos_setting::Enabled); });
}

}  // namespace ks::host
