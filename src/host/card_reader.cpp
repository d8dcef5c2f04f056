/*
 * Simulates the card reader devices a module reaches through the IKSIDCard object service. Devices
 * are rows of KsCardDevice with an enabled flag and a fault text; SelectDevice names one,
 * OpenDevice and ReadCard need it configured and enabled, and ReadCard and WriteCard also need it
 * without a fault. ReadCard takes the presented card from an injected CardSource or else the modal
 * TKsCardReadForm, looks up its holder in VCB1, VBU1 and VAA1 when they exist, then overlays what
 * the card carries. WriteCard records pending write values as KsCardWrite rows; receipts print
 * only while the printer simulator is on.
 */
#include "host/card_reader.h"

#include <atomic>
#include <charconv>
#include <map>
#include <optional>

#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "host/com_support.h"
#include "host/device_sims.h"
#include "host/object_service.h"

namespace ks::host {

namespace {

// The devices this host knows; each is configured (enabled) in a new database.
constexpr const char* kKnownDevices[] = {"CustomerCard", "ChinaIDCard", "VBU_Card"};

// Device names are unique ignoring case. Each write is kept as a new row holding its values as one
// text, the time, the workstation and the user id.
constexpr const char* kDeviceSchema = R"sql(
CREATE TABLE IF NOT EXISTS KsCardDevice (
  Name    TEXT PRIMARY KEY COLLATE NOCASE,
  Enabled INTEGER NOT NULL DEFAULT 1,
  Fault   TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS KsCardWrite (
  WriteId     INTEGER PRIMARY KEY AUTOINCREMENT,
  Device      TEXT NOT NULL,
  CardId      TEXT NOT NULL,
  WriteValues TEXT NOT NULL DEFAULT '',
  WrittenAt   TEXT NOT NULL,
  Workstation TEXT NOT NULL DEFAULT '',
  UserId      INTEGER NOT NULL DEFAULT 0
);
)sql";

// Null, and any text that is not wholly an int after trimming, give 0: " 12 " gives 12, while
// "12a" and "" give 0.
int toInt(const Value& v) {
    if (v.isNull()) return 0;
    const std::string text = trim(v.asString());
    int out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() ? out : 0;
}

// Null reads as an empty text.
std::string toText(const Value& v) { return v.isNull() ? std::string() : v.asString(); }

// Reader objects opened and not closed yet, in the whole process.
std::atomic<int> openReaders{0};

// What the last ReadCard read.
struct CardData {
    std::string cardId;  // identity read from the chip or stripe
    std::string cardNo;  // number of the card (printed number; identity number)
    // The first holder column (p.VAA01) when a holder row was found, else 0.
    int knownPatient = 0;
    std::string name, idNumber, nation, address, ageUnit;
    int sex = 0;
    int age = 0;
    double birthDate = 0;
    // Also the source GetDeviceValue reads from.
    KeyValueText values;  // GetCardValue
};

// The holder columns, in this order, of the lookups below.
constexpr const char* kHolderColumns =
    "p.VAA01, p.VAA05, p.ABW01, p.VAA10, p.AAU01, p.VAA12, p.VAA15, p.VAA35, p.VAA47, p.VAA33, p.ABQ02";

// Reads the eleven holder columns beginning at index at, in kHolderColumns order. Positions 7 and
// 8 are stored only as values, a birth date that does not parse leaves 0, and VAA01 is set only
// for a holder number above 0. A joined row that matched nothing gives nulls, which become 0 and
// empty texts.
void takeHolder(CardData& card, const Row& r, std::size_t at) {
    card.knownPatient = toInt(r[at]);
    card.name = toText(r[at + 1]);
    card.sex = toInt(r[at + 2]);
    card.age = toInt(r[at + 3]);
    card.ageUnit = toText(r[at + 4]);
    DateTime birth;
    if (!r[at + 5].isNull() && DateTime::tryParse(r[at + 5].asString(), birth)) card.birthDate = birth.toDays();
    card.idNumber = toText(r[at + 6]);
    card.address = toText(r[at + 9]);
    card.nation = toText(r[at + 10]);
    if (card.knownPatient > 0) card.values.set("VAA01", std::to_string(card.knownPatient));
    card.values.set("_身份证号", card.idNumber);
    card.values.set("_联系电话", toText(r[at + 7]));
    card.values.set("_单位名称", toText(r[at + 8]));
}

// Holder values the card carries itself override what the database knows.
void takeCarried(CardData& card, const KeyValueText& carried) {
    for (const KeyValueText::Entry& e : carried.entries()) {
        // find answers the first entry of a name, so comparing addresses skips later duplicates:
        // with Name=A then Name=B the holder name is A.
        if (carried.find(e.name) != &e.value) continue;  // the first line of a name wins
        const std::string& v = e.value;
        if (equalsIgnoreCase(e.name, "Name")) {
            card.name = v;
        } else if (equalsIgnoreCase(e.name, "Sex")) {
            card.sex = toInt(Value(v));
        } else if (equalsIgnoreCase(e.name, "Nation")) {
            card.nation = v;
        } else if (equalsIgnoreCase(e.name, "Address")) {
            card.address = v;
        } else if (equalsIgnoreCase(e.name, "Age")) {
            card.age = toInt(Value(v));
        } else if (equalsIgnoreCase(e.name, "AgeUnit")) {
            card.ageUnit = v;
        } else if (equalsIgnoreCase(e.name, "IDNumber")) {
            card.idNumber = v;
            card.values.set("_身份证号", v);
        } else if (equalsIgnoreCase(e.name, "Birth")) {
            DateTime birth;
            // An unparseable Birth fails the whole read, unlike a bad Sex or Age, which becomes 0.
            if (!DateTime::tryParse(v, birth)) throw Error("出生日期[" + v + "]无效.");
            card.birthDate = birth.toDays();
        } else {
            // Names not recognized above pass through as card values under their own spelling.
            card.values.set(e.name, v);
        }
    }
}

class CardReader final : public RefCounted<IKSCardConsume> {
public:
    explicit CardReader(std::shared_ptr<HostCore> core, CardSource source = {})
        : core_(std::move(core)), source_(std::move(source)) {}

    // IKsUnknown, IKSInterface
    KsResult QueryInterface(const KsGuid* iid, void** obj) override {
        // The member-card printer adds the consumption interface to the reader.
        if (iid && *iid == IKSCardConsume::kIID && !printerOn()) {
            if (obj) *obj = nullptr;
            return kNoInterface;
        }
        return queryChain(iid, obj, {IKsUnknown::kIID, IKSInterface::kIID, IKSDeviceBase::kIID, IKSIDCard::kIID,
                                     IKSCardConsume::kIID});
    }
    KsResult GetVersion(double* v) override {
        KS_CHECK_OUT(v);
        *v = 1.0;
        return kOk;
    }
    KsResult GetName(KsStr* name) override { return guard([&] { return putUtf8(name, "IKSIDCard"); }); }
    KsResult GetLastError(KsStr* text) override { return putLastError(text); }

    // IKSDeviceBase
    KsBool IsEnabled() override { return toKsBool(answer([&] { return ready() ? 1 : 0; }) == 1); }
    std::int32_t SelectDevice(KsStrIn name) override {
        return answer([&] {
            // Selecting closes the reader and drops earlier settings. The answer is 1 whenever the
            // device is configured, even if disabled, so a disabled device is refused only later
            // by OpenDevice, ReadCard and WriteCard.
            device_ = trim(fromAbi(name));
            setOpened(false);
            settings_ = KeyValueText();
            return config() ? 1 : 0;
        });
    }
    KsResult GetDeviceValue(KsStrIn name, KsStr* value) override {
        // Values come from the last card read, not from SetDeviceValue settings; with no card the
        // answer is empty.
        return guard([&] { return putUtf8(value, card_ ? card_->values.value(fromAbi(name)) : std::string()); });
    }
    std::int32_t OpenDevice() override {
        return answer([&] {
            // Opens only a configured, enabled device, and keeps the open count in step through
            // setOpened.
            setOpened(ready());
            return opened_ ? 1 : 0;
        });
    }
    std::int32_t CloseDevice() override {
        // Always answers 1, also for a reader that was never opened.
        setOpened(false);
        return 1;
    }
    std::int32_t SetDeviceValue(KsStrIn line) override {
        return answer([&] {
            const auto [name, value] = parseDeviceSetting(fromAbi(line));
            settings_.set(name, value);
            // An AppMode setting answers its own integer value (0 when it is not a number); every
            // other setting answers 1.
            if (equalsIgnoreCase(name, "AppMode")) return toInt(Value(value));
            return 1;
        });
    }

    // IKSIDCard
    KsResult GetCardNo(KsStr* no) override { return text(no, [](const CardData& c) { return c.cardNo; }); }
    std::int32_t GetKnownPatient() override { return card_ ? card_->knownPatient : 0; }
    KsResult GetHolderName(KsStr* name) override { return text(name, [](const CardData& c) { return c.name; }); }
    std::int32_t GetSexCode() override { return card_ ? card_->sex : 0; }
    KsResult GetCardText(KsStr* out) override { return text(out, [](const CardData& c) { return c.values.text(); }); }
    KsResult GetIDNumber(KsStr* no) override { return text(no, [](const CardData& c) { return c.idNumber; }); }
    KsResult GetNation(KsStr* out) override { return text(out, [](const CardData& c) { return c.nation; }); }
    KsResult GetBirthDate(double* date) override {
        KS_CHECK_OUT(date);
        *date = card_ ? card_->birthDate : 0;
        return kOk;
    }
    KsResult GetAddress(KsStr* out) override { return text(out, [](const CardData& c) { return c.address; }); }
    std::int32_t GetAge() override { return card_ ? card_->age : 0; }
    KsResult GetAgeUnit(KsStr* out) override { return text(out, [](const CardData& c) { return c.ageUnit; }); }
    KsResult GetCardId(KsStr* out) override { return text(out, [](const CardData& c) { return c.cardId; }); }
    std::int32_t ClearValues() override {
        // Clears only the pending write values; the last card read stays.
        writes_ = KeyValueText();
        return 1;
    }
    std::int32_t SetWriteValue(KsStrIn name, KsStrIn value) override {
        return answer([&] {
            writes_.set(fromAbi(name), fromAbi(value));
            return 1;
        });
    }
    std::int32_t WriteCard() override { return answer([&] { return write(); }); }
    std::int32_t ReadCard(std::int32_t) override { return answer([&] { return read(); }); }

    // IKSCardConsume: receipts on the member-card printer (MemberCardPrint).
    std::int32_t ExecuteCardCommand(std::int32_t kind, KsStr* text) override {
        return answer([&] {
            // text is both in and out: its request goes in and the reply replaces it. A device
            // fault or any other failure becomes the reply and the last error with result 0; only
            // an out-of-memory error escapes. Every attempt is logged with its request, answer and
            // reply.
            const std::string request = text ? utf16ToUtf8(viewString(*text)) : std::string();
            std::string reply;
            std::int32_t result = 0;
            try {
                requireWorking();
                // A successful reply is "File=" followed by the path of the printed receipt.
                reply = "File=" + printMemberCardReceipt(*core_, kind, request).string();
                result = 1;
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                reply = e.what();
                setError(reply);
            }
            core_->writeLog(0, "MemberCardPrint", "Print",
                            "device=" + device_ + "\r\nkind=" + std::to_string(kind) + "\r\nrequest=" + request +
                                "\r\nanswer=" + std::to_string(result) + "\r\nreply=" + reply,
                            "Print");
            if (text) replaceString(text, utf8ToUtf16(reply));
            return result;
        });
    }

private:
    void setOpened(bool on) {
        // The process-wide count moves only on a real change, so opening twice counts one reader
        // and closing a closed reader subtracts nothing.
        if (on != opened_) openReaders += on ? 1 : -1;
        opened_ = on;
    }

    struct Config {
        bool enabled = false;
        std::string fault;
    };

    // Gives an empty text when no card has been read.
    template <class F>
    KsResult text(KsStr* out, F&& get) {
        return guard([&] { return putUtf8(out, card_ ? get(*card_) : std::string()); });
    }

    bool printerOn() {
        // Any failure reading the simulator flag counts as the printer being off.
        try {
            return simulatorFlag(*core_, card_print_setting::Enabled);
        } catch (const std::exception&) {
            return false;
        }
    }

    std::optional<Config> config() {
        HostDb& db = core_->db();
        // Applied on each lookup so a database lacking the tables gets them; it returns early when
        // both already exist.
        applyCardDeviceSchema(db);
        if (device_.empty()) {
            setError("没有选择读卡设备.");
            return std::nullopt;
        }
        // The name is matched ignoring case, so "chinaidcard" finds ChinaIDCard.
        const auto rows = db.rows("SELECT Enabled, Fault FROM KsCardDevice WHERE lower(Name) = lower(?)", {Value(device_)});
        if (rows.empty()) {
            setError("读卡设备[" + device_ + "]没有配置.");
            return std::nullopt;
        }
        // Any nonzero Enabled counts as enabled.
        return Config{toInt(rows[0][0]) != 0, toText(rows[0][1])};
    }

    // The selected device is configured and enabled (else the last error says why).
    bool ready() {
        const std::optional<Config> c = config();
        if (!c) return false;
        if (!c->enabled) {
            setError("读卡设备[" + device_ + "]没有启用.");
            return false;
        }
        return true;
    }

    // A configured, enabled device without a fault; throws the reason otherwise.
    void requireWorking() {
        // ready leaves its reason as the last error, which is thrown here; a device fault text is
        // thrown as the error itself.
        if (!ready()) throw Error(lastError());
        const std::string fault = config()->fault;
        if (!fault.empty()) throw Error(fault);
    }

    int read() {
        // Dropped first, so a failed or cancelled read leaves no earlier card behind for the
        // getters.
        card_.reset();
        requireWorking();
        // An injected source answers instead of the dialog. No card, as from a cancelled dialog,
        // reads as 0; a fault text throws; a blank card number also reads as 0.
        std::optional<PlacedCard> placed = source_ ? source_() : presentAtDialog();
        if (!placed) return 0;
        const std::string fault = trim(placed->fault);
        if (!fault.empty()) throw Error(fault);
        const std::string presented = trim(placed->cardNo);
        if (presented.empty()) return 0;
        card_ = lookup(presented, KeyValueText::parse(placed->holder));
        return 1;
    }

    // The card a person presents at the card dialog; none when cancelled.
    std::optional<PlacedCard> presentAtDialog() {
        TKsCardReadForm form;
        // The Caption setting titles the dialog, with a default when unset or empty, and the State
        // setting fills the state label.
        const std::string* caption = settings_.find("Caption");
        form.setCaption(caption && !caption->empty() ? *caption : "请刷卡");
        form.state->setCaption(settings_.value("State"));
        if (form.showModal() != ui::mrOk) return std::nullopt;
        return PlacedCard{form.cardNo->text(), form.holder->text(), form.fault->text()};
    }

    CardData lookup(const std::string& presented, const KeyValueText& carried) {
        CardData card;
        // Identity and number both start as the presented text and stay so when no card row is
        // found.
        card.cardId = presented;
        card.cardNo = presented;
        HostDb& db = core_->db();
        // For ChinaIDCard the presented text is the identity number, matched ignoring case against
        // p.VAA15, taking the highest p.VAA01.
        if (equalsIgnoreCase(device_, "ChinaIDCard")) {
            card.idNumber = presented;
            card.values.set("_身份证号", presented);
            if (db.tableExists("VAA1")) {
                const auto rows = db.rows(std::string("SELECT ") + kHolderColumns +
                                              " FROM VAA1 p WHERE upper(p.VAA15) = upper(?) ORDER BY p.VAA01 DESC LIMIT 1",
                                          {Value(presented)});
                if (!rows.empty()) takeHolder(card, rows[0], 0);
            }
        } else if (db.tableExists("VCB1")) {
            // For other devices the presented text may match either VCB02 or VCB04, with ?1 bound
            // once and used three times; a VCB02 match is preferred, then the highest VCB01. The
            // holder columns follow the six card columns, hence takeHolder from index 6.
            const auto rows = db.rows(
                std::string("SELECT c.VCB01, c.VCB02, c.VCB04, c.VBU01, u.VBU09, u.VBU03, ") + kHolderColumns +
                    " FROM VCB1 c LEFT JOIN VBU1 u ON u.VBU01 = c.VBU01 LEFT JOIN VAA1 p ON p.VAA01 = u.VAA01"
                    " WHERE c.VCB02 = ?1 OR c.VCB04 = ?1 ORDER BY c.VCB02 = ?1 DESC, c.VCB01 DESC LIMIT 1",
                {Value(presented)});
            if (!rows.empty()) {
                const Row& r = rows[0];
                card.cardId = toText(r[1]);
                // A null VCB04 makes the card number the identity.
                card.cardNo = r[2].isNull() ? card.cardId : toText(r[2]);
                card.values.set("VCB01", toText(r[0]));
                card.values.set("VCB02", card.cardId);
                card.values.set("VCB04", toText(r[2]));
                card.values.set("VBU01", toText(r[3]));
                card.values.set("VBU09", toText(r[4]));
                card.values.set("VBU03", toText(r[5]));
                takeHolder(card, r, 6);
            }
        }
        // Applied last, so values the card carries override those from the database.
        takeCarried(card, carried);
        return card;
    }

    int write() {
        requireWorking();
        // CardId must be among the write values. Each successful write adds one KsCardWrite row
        // and leaves the write values in place until ClearValues.
        const std::string cardId = trim(writes_.value("CardId"));
        if (cardId.empty()) throw Error("没有要写入的卡ID(CardId).");
        core_->db().exec(
            "INSERT INTO KsCardWrite (Device, CardId, WriteValues, WrittenAt, Workstation, UserId)"
            " VALUES (?, ?, ?, ?, ?, ?)",
            {Value(device_), Value(cardId), Value(writes_.text()), Value(core_->clock().now().toDateTimeText()),
             Value(core_->workstation().name), Value(static_cast<long long>(core_->user().id))});
        return 1;
    }

    std::shared_ptr<HostCore> core_;
    // Empty means cards are presented through the dialog.
    CardSource source_;
    std::string device_;
    // Whether this reader is counted in openReaders; change it only through setOpened.
    bool opened_ = false;
    // Settings from SetDeviceValue, dropped by SelectDevice.
    KeyValueText settings_;
    // Pending values for WriteCard, cleared by ClearValues.
    KeyValueText writes_;
    // Empty until a read succeeds, and again after any read that fails.
    std::optional<CardData> card_;
};

}  // namespace

// Builds the card dialog whose card number edit, holder memo and fault edit presentAtDialog turns
// into a PlacedCard. OK is the default button returning mrOk and Cancel returns mrCancel, so only
// OK yields a card.
TKsCardReadForm::TKsCardReadForm() : ui::Form("KsCardReadForm") {
    setBorderStyle(ui::BorderStyle::Dialog);
    setPosition(ui::FormPosition::ScreenCenter);
    setClientSize(360, 250);
    state = create<ui::Label>("lblState");
    state->setParent(this);
    state->setBounds(12, 10, 336, 20);
    // Each caption label sits at the left edge at the given top, beside its field.
    auto label = [this](const char* name, const char* caption, int top) {
        auto* l = create<ui::Label>(name);
        l->setParent(this);
        l->setCaption(caption);
        l->setBounds(12, top, 80, 20);
    };
    label("lblCardNo", "卡号:", 38);
    cardNo = create<ui::Edit>("edtCardNo");
    cardNo->setParent(this);
    cardNo->setTextHint("请刷卡或输入卡号");
    cardNo->setBounds(96, 36, 252, 22);
    label("lblHolder", "卡内信息:", 68);
    holder = create<ui::Memo>("memHolder");
    holder->setParent(this);
    holder->setBounds(96, 66, 252, 100);
    label("lblFault", "设备故障:", 176);
    fault = create<ui::Edit>("edtFault");
    fault->setParent(this);
    fault->setBounds(96, 174, 252, 22);
    ok = create<ui::Button>("btnOK");
    ok->setParent(this);
    ok->setCaption("确定");
    ok->setModalResult(ui::mrOk);
    ok->setDefault(true);
    ok->setBounds(192, 212, 75, 25);
    cancel = create<ui::Button>("btnCancel");
    cancel->setParent(this);
    cancel->setCaption("取消");
    cancel->setModalResult(ui::mrCancel);
    cancel->setCancel(true);
    cancel->setBounds(273, 212, 75, 25);
}

void applyCardDeviceSchema(HostDb& db) {
    // Returns only when both tables exist; otherwise creates whichever is missing and seeds the
    // known devices, where ON CONFLICT DO NOTHING keeps the Enabled and Fault of devices already
    // listed.
    if (db.tableExists("KsCardDevice") && db.tableExists("KsCardWrite")) return;
    db.execSchema(kDeviceSchema);
    for (const char* name : kKnownDevices)
        db.exec("INSERT INTO KsCardDevice (Name) VALUES (?) ON CONFLICT DO NOTHING", {Value(name)});
}

// Readers opened and not closed, counted across every reader object of the process.
int openCardReaders() { return openReaders.load(); }

// The source replaces the dialog for every read of this reader.
IKsUnknown* createCardReader(const std::shared_ptr<HostCore>& core, CardSource source) {
    return new CardReader(core, std::move(source));
}

void registerCardReaderService(HostCore& core) {
    // The schema is applied at registration too, so the known devices are configured before the
    // first reader is made; readers made by the service present cards through the dialog.
    applyCardDeviceSchema(core.db());
    registerObjectService(core, "IKSIDCard", [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* {
        return new CardReader(c);
    });
}

}  // namespace ks::host
