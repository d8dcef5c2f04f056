/*
 * Fills the account editor from a new card and its holder. LoadNewCard reads one card record
 * through a numbered script into the new-card rows, and ReadNewCard gets the card id from the card
 * dialog before calling it. In issue mode only, TakeHolderData and TakeHolderText collect holder
 * values into a THolderValues map. The values come from a card reader or from key=value request
 * text, and one ApplyTo call writes them to the account row. NewAccountNumber and
 * FillAccountNumber give VBU03 a number that starts with the year when it is still empty.
 */
#include "module/member/new_card.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/text_codec.h"
#include "memtable/mem_table.h"
#include "module/data/core_dm.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/ks_base_form.h"
#include "module/member/account_editor_port.h"
#include "module/devices/card_dialog.h"
#include "module/person/calc_age.h"

namespace ksc {

namespace {

using namespace editor_rows;

std::string Year() {
    char text[8];
    // The year is zero-padded to four digits, and the eight-byte buffer holds it with its
    // terminator.
    std::snprintf(text, sizeof text, "%04d", WorkstationNow().parts().year);
    return text;
}

// VBU03 from a card number: the year and the 8 characters from its 8th. Those
// 8 characters are the new account's id (its password key), so a number that
// does not have 8 digits there leaves VBU03 to NewAccountNumber.
std::optional<std::string> AccountNumberOf(std::string_view cardNo) {
    // Fewer than 15 characters cannot reach the eighth to fifteenth. "ABCDEFG12345678" gives the
    // year followed by "12345678", while "ABCDEFG1234567X" gives nothing.
    if (cardNo.size() < 15) return std::nullopt;
    const std::string_view id = cardNo.substr(7, 8);
    for (char c : id)
        if (c < '0' || c > '9') return std::nullopt;
    return Year() + std::string(id);
}

std::string DateText(const ks::Value& v) {
    if (v.isNull()) return {};
    if (v.kind() == ks::Value::Kind::DateTime) return v.asDateTime().toDateText();
    ks::DateTime d;
    const std::string text = ks::trim(v.asString());
    // Text with a time after the date is cut to its first 10 characters before parsing, and text
    // that does not parse is returned trimmed as it is.
    return ks::DateTime::tryParse(text.substr(0, 10), d) ? d.toDateText() : text;
}

std::string Text(const ks::Value& v) { return v.isNull() ? std::string() : ks::trim(v.asString()); }

// The account row's values to take, applied together.
class THolderValues {
public:
    // A later value of a field replaces an earlier one (the age from a birth date).
    void Set(const char* field, const ks::Value& value) { values_[field] = value; }
    void SetText(const char* field, const std::string& text) {
        // Empty text is skipped, so a value the source lacks never clears what the row already
        // holds.
        if (!text.empty()) Set(field, ks::Value(text));
    }
    void SetBirth(ks::DateTime birth, int ageMode) {
        Set("VAA12", ks::Value(birth.date()));
        int age = 0;
        std::string unit;
        // CalcAge fills the age and unit from the birth date under the editor's age mode, and both
        // replace any age and unit set earlier.
        CalcAge(age, unit, ageMode, birth);
        Set("VAA10", ks::Value(age));
        Set("AAU01", ks::Value(unit));
    }
    void ApplyTo(IAccountEditorPort& port) const {
        port.EditAccountRow();
        ks::MemTable& account = port.Account();
        // The map applies values in field-name order, and names that the account table lacks are
        // skipped.
        for (const auto& [name, value] : values_)
            if (ks::Field* f = account.findField(name)) f->setValue(value);
    }

private:
    std::map<std::string, ks::Value> values_;
};

// Key=value lines of a request; every line names its key once.
std::vector<std::pair<std::string, std::string>> RequestLines(std::string_view request) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string text(request);
    for (char& c : text)
        if (c == '\r') c = '\n';
    for (const std::string& raw : ks::splitText(text, "\n")) {
        const std::string line = ks::trim(raw);
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        // A line with no '=' gets an empty name and so fails the same way as "=value".
        const std::string name = eq == std::string::npos ? std::string() : ks::trim(line.substr(0, eq));
        if (name.empty()) throw ks::Error("请求内容格式错误，应为\"名称=值\"：" + line);
        // Names are compared ignoring case, so "age" after "Age" fails as a repeat.
        for (const auto& [seen, value] : out)
            if (ks::equalsIgnoreCase(seen, name)) throw ks::Error("请求内容中[" + name + "]重复出现。");
        // The value is everything after the first '=', trimmed, so "Age = 3" gives ("Age", "3").
        out.emplace_back(name, ks::trim(line.substr(eq + 1)));
    }
    return out;
}

std::string Find(const std::vector<std::pair<std::string, std::string>>& lines, std::string_view name) {
    for (const auto& [key, value] : lines)
        if (ks::equalsIgnoreCase(key, name)) return value;
    return {};
}

}  // namespace

void LoadNewCard(IAccountEditorPort& port, long long cardId) {
    if (cardId <= 0) return;
    if (!CoreDM) throw ks::Error("核心数据模块未创建.");
    ks::MemTable card("Cds_NewCard");
    // The script takes the card id and 1, and only the first row is used.
    CoreDM->LoadScript(card, kCardScript, {ks::Value(cardId), ks::Value(1)});
    if (!card.active() || card.isEmpty()) return;
    card.first();
    port.SetRowText(kNewCardId, Text(card.fieldValue("VCB01")));
    port.SetRowText(kNewCardInner, Text(card.fieldValue("VCB02")));
    port.SetRowText(kNewCardNo, Text(card.fieldValue("VCB04")));
    port.SetRowText(kNewCardCreated, DateText(card.fieldValue("VCB15")));
    port.SetRowText(kNewCardValid, DateText(card.fieldValue("VCB17")));
}

bool ReadNewCard(IAccountEditorPort& port) {
    // The dialog opens only while both the section and its number row are visible.
    if (!port.RowShown(kNewCardSection) || !port.RowShown(kNewCardNo)) return false;
    std::optional<TCardReader> reader = AskCard(".Caption=补卡 ->请刷卡读取发卡信息", ".State=Replace");
    if (!reader) return false;
    const std::string text = reader->Value("VCB01");
    long long id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Anything but a whole number, such as "12a" or empty text, becomes 0, and LoadNewCard then
    // leaves the rows alone; save is still pressed.
    if (ec != std::errc() || end != text.data() + text.size()) id = 0;
    LoadNewCard(port, id);
    port.PressSave();
    return true;
}

void TakeHolderData(IAccountEditorPort& port, const TCardReader& reader) {
    // Outside issue mode nothing is read or logged.
    if (port.Mode() != EditorMode::Issue) return;
    const std::string name = reader.HolderName();
    const std::string idNumber = reader.Value("_身份证号");
    // The log record is written before any value is collected, so it exists even when a later step
    // throws.
    KsApp().WriteLog(0, kIssueLogSource, name + reader.CardText() + idNumber, kIssueLogAction);

    THolderValues values;
    values.SetText("VAA05", name);
    // A sex code of 0 and an age of 0 or less count as not given.
    if (const int sex = reader->GetSexCode(); sex != 0) values.Set("ABW01", ks::Value(std::to_string(sex)));
    if (const int age = reader->GetAge(); age > 0) values.Set("VAA10", ks::Value(age));
    values.SetText("AAU01", reader.AgeUnit());
    double birth = 0;
    HostCheck(&reader.Reader(), reader->GetBirthDate(&birth), "GetBirthDate");
    // A birth date of 0 counts as none. Otherwise SetBirth runs after the card's own age and unit,
    // so the age computed from the birth date wins.
    if (birth != 0) values.SetBirth(ks::DateTime::fromDays(birth), port.AgeMode());
    values.SetText("VAA15", idNumber);
    values.SetText("VAA35", reader.Value("_联系电话"));
    values.SetText("VAA47", reader.Value("_单位名称"));
    values.SetText("VAA33", reader.Address());
    if (const auto number = AccountNumberOf(reader.CardNo())) values.Set("VBU03", ks::Value(*number));
    values.ApplyTo(port);
}

void TakeHolderText(IAccountEditorPort& port, std::string_view request) {
    if (port.Mode() != EditorMode::Issue) return;
    const auto lines = RequestLines(request);
    // The lines are parsed before logging, so a malformed request fails without a log record.
    KsApp().WriteLog(0, kIssueLogSource, request, kIssueLogAction);

    THolderValues values;
    values.SetText("VAA05", Find(lines, "Name"));
    values.SetText("ABW01", Find(lines, "Sex_Code"));
    if (const std::string age = Find(lines, "Age"); age > "0") {
        int n = 0;
        const auto [end, ec] = std::from_chars(age.data(), age.data() + age.size(), n);
        // A non-numeric age throws here, before ApplyTo, so none of the request's values reach the
        // row.
        if (ec != std::errc() || end != age.data() + age.size()) throw ks::Error("年龄[" + age + "]不是有效的整数。");
        values.Set("VAA10", ks::Value(n));
    }
    values.SetText("AAU01", Find(lines, "Age_Code"));
    if (const std::string birth = Find(lines, "Birth"); !birth.empty()) {
        ks::DateTime d;
        if (!ks::DateTime::tryParse(birth, d)) throw ks::Error("出生日期[" + birth + "]无效。");
        values.SetBirth(d, port.AgeMode());
    }
    values.SetText("VAA15", Find(lines, "_身份证号"));
    values.SetText("VAA35", Find(lines, "_联系电话"));
    values.SetText("VAA47", Find(lines, "_单位名称"));
    values.SetText("VAA33", Find(lines, "Address"));
    // Only a card number containing "Face.No" is used for VBU03, and the same 15-character,
    // 8-digit rule then applies.
    if (const std::string cardNo = Find(lines, "CardNo"); cardNo.find("Face.No") != std::string::npos)
        if (const auto number = AccountNumberOf(cardNo)) values.Set("VBU03", ks::Value(*number));
    values.ApplyTo(port);
}

std::string NewAccountNumber() {
    const int id = KsApp().NewId("VBU01", 1);
    char digits[24];
    // %08d pads to at least 8 digits, so id 42 gives "00000042" after the year; ids longer than 8
    // digits are kept whole.
    std::snprintf(digits, sizeof digits, "%08d", id);
    return Year() + digits;
}

void FillAccountNumber(IAccountEditorPort& port) {
    ks::MemTable& account = port.Account();
    // A row that already has a non-blank VBU03 keeps it, while an inactive or empty table gets a
    // new number.
    if (account.active() && !account.isEmpty() && !Text(account.fieldValue("VBU03")).empty()) return;
    const std::string number = NewAccountNumber();
    port.EditAccountRow();
    port.Account().fieldByName("VBU03").setValue(ks::Value(number));
}

}  // namespace ksc
