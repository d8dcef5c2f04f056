/*
 * Moves a person's data into the account editor's row from several sources: the patient and
 * account pick lists, a typed identity number, a patient prefill script, the identity card reader
 * and the insurance card. Each source gathers and checks its values first, then writes them
 * through WriteAccount. WriteAccount puts the row into edit and hands the values to SetColumns,
 * which restores every column already changed if one fails. Most paths end by recomputing the age
 * from the birth date. Typed and card identity numbers pass IdentityCheckAccepts, whose host
 * answer can inform, ask or refuse.
 */
#include "module/member/personal_data.h"

#include <charconv>
#include <climits>
#include <utility>
#include <vector>

#include "base/currency.h"
#include "base/error.h"
#include "base/format.h"
#include "base/keyvalue.h"
#include "base/text_codec.h"
#include "kestrel/devices.h"
#include "memtable/mem_table.h"
#include "module/data/core_dm.h"
#include "module/data/data_picker.h"
#include "module/frame/host_call.h"
#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "module/insurance/kssi_adapter.h"
#include "module/insurance/kssi_dataset.h"
#include "module/person/calc_age.h"
#include "module/person/id_number.h"
#include "module/person/personal_info.h"
#include "module/member/personal_texts.h"
#include "module/rules/member_settings.h"
#include "module/rules/settings_editor.h"
#include "ui/backend.h"

namespace ksc {

namespace {

constexpr const char* kIdCardContainer = "KS.Plugin.Container";
constexpr const char* kIdCardDevice = "ChinaIDCard";
constexpr const char* kIdCardReaderFailed = "访问<身份证读卡器>失败.";

// Null, out-of-range and unparsable input all give 0. For example, Double 3.7 gives 3, text " 42 "
// gives 42, "42a" gives 0 and Int 3000000000 gives 0.
int ToInt(const ks::Value& v) {
    switch (v.kind()) {
        case ks::Value::Kind::Null: return 0;
        case ks::Value::Kind::Bool:
        case ks::Value::Kind::Int: {
            const long long n = v.asInt();
            return n >= INT_MIN && n <= INT_MAX ? static_cast<int>(n) : 0;
        }
        case ks::Value::Kind::Double:
        case ks::Value::Kind::Currency: {
            const double d = v.asDouble();
            // The open bounds keep the cast within int, and the fraction is cut toward zero, so
            // -2.9 gives -2.
            return d > -2147483648.0 && d < 2147483648.0 ? static_cast<int>(d) : 0;
        }
        default: break;
    }
    const std::string text = ks::trim(v.asString());
    int out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() ? out : 0;
}

// Writes the values into the account row (put into edit first), whole or not at all.
void WriteAccount(IAccountEditorPort& editor, const TColumnValues& values, bool onlyShared) {
    // The row is put into edit first so that SetColumns writes into the row being edited.
    editor.EditAccountRow();
    SetColumns(editor.Account(), values, onlyShared);
}

// Every column of a table's current row with its value.
TColumnValues RowColumns(const ks::MemTable& from) {
    TColumnValues out;
    // Columns are taken in the table's field order with their current values, nulls included.
    for (std::size_t i = 0; i < from.fieldCount(); ++i) out.emplace_back(from.field(i).name(), from.field(i).value());
    return out;
}

// The birth date of the account row, when it has one.
bool AccountBirthDate(IAccountEditorPort& editor, ks::DateTime& birth) {
    const ks::Field* f = editor.Account().findField("VAA12");
    if (!f || f->isNull()) return false;
    // A text column is parsed after trimming, and text that is no date counts as no birth date.
    if (f->value().kind() == ks::Value::Kind::Text) return ks::DateTime::tryParse(ks::trim(f->asString()), birth);
    birth = f->asDateTime();
    return true;
}

void AgeFromAccountBirthDate(IAccountEditorPort& editor) {
    ks::DateTime birth;
    // Without a usable birth date the age columns are left untouched.
    if (AccountBirthDate(editor, birth)) SetAgeFromBirthDate(editor, birth);
}

// ---- the identity card reader ------------------------------------------------

std::string ReaderError(ks::IKSIDCard& reader) {
    ks::KsString text;
    // Empty text comes back when the reader cannot give its last error, so callers fall back to
    // their own message.
    if (ks::succeeded(reader.GetLastError(text.put()))) return FromHost(text);
    return {};
}

std::string ReaderText(ks::IKSIDCard& reader, ks::KsResult (ks::IKSIDCard::*get)(ks::KsStr*), const char* what) {
    ks::KsString text;
    // Each getter is passed as a member pointer, so every field is fetched and checked the same
    // way under its own name.
    HostCheck(&reader, (reader.*get)(text.put()), what);
    return FromHost(text);
}

// The reader the container offers: "IKSChinaIDCard", else "IKSIDCard".
ks::ComPtr<ks::IKSIDCard> IdCardReader() {
    ks::ComPtr<ks::IKSExtention> container = KsApp().LoadComponent(kIdCardContainer);
    // answer is reset to 0 before each call and set to -1 when CreateObject fails; otherwise it
    // holds what CreateObject wrote.
    auto create = [&](const char* name, std::int32_t& answer) {
        ks::ComPtr<ks::IKsUnknown> obj;
        answer = 0;
        const ks::KsString n(ToHost(name));
        if (ks::failed(container->CreateObject(obj.put(), 0, n.in(), &answer))) answer = -1;
        return obj;
    };
    std::int32_t answer = 0;
    ks::ComPtr<ks::IKsUnknown> obj = create("IKSChinaIDCard", answer);
    // The plainer interface is tried only when the first answer is 0. A failed call (-1) or any
    // other answer goes straight to the check below.
    if (answer == 0) obj = create("IKSIDCard", answer);
    // A missing object and an answer other than 1 fail with the same message.
    if (answer != 1 || !obj) throw ks::Error(kIdCardReaderFailed);
    ks::ComPtr<ks::IKSIDCard> reader = obj.as<ks::IKSIDCard>();
    if (!reader) throw ks::Error(kIdCardReaderFailed);
    return reader;
}

// What the card gave, checked before anything is written.
struct CardHolder {
    std::string cardNo, idNumber, name, nation, address, ageUnit;
    int sex = 0;
    int age = 0;
    double birthDays = 0;
};

CardHolder ReadHolder(ks::IKSIDCard& reader) {
    CardHolder h;
    // Each text is checked as it is read, so a bad value throws before anything is written to the
    // account.
    h.cardNo = CheckedIdNumber(ReaderText(reader, &ks::IKSIDCard::GetCardNo, "GetCardNo"), kIdCardSource);
    h.idNumber = ReaderText(reader, &ks::IKSIDCard::GetIDNumber, "GetIDNumber");
    // A blank identity number falls back to the card number, which is already checked.
    h.idNumber = ks::trim(h.idNumber).empty() ? h.cardNo : CheckedIdNumber(h.idNumber, kIdCardSource);
    h.name = CheckedText(ReaderText(reader, &ks::IKSIDCard::GetHolderName, "GetHolderName"), "姓名", kIdCardSource);
    h.nation = CheckedText(ReaderText(reader, &ks::IKSIDCard::GetNation, "GetNation"), "民族", kIdCardSource);
    h.address = CheckedText(ReaderText(reader, &ks::IKSIDCard::GetAddress, "GetAddress"), "住址", kIdCardSource);
    h.ageUnit = CheckedText(ReaderText(reader, &ks::IKSIDCard::GetAgeUnit, "GetAgeUnit"), "年龄单位", kIdCardSource);
    h.sex = reader.GetSexCode();
    h.age = reader.GetAge();
    // birthDays starts at 0, and ReadIdentityCard treats 0 as no birth date.
    HostCheck(&reader, reader.GetBirthDate(&h.birthDays), "GetBirthDate");
    return h;
}

// ---- the insurance card ---------------------------------------------------------

// The institution of "保险机构": empty fails, 0 takes the default institution.
int ChosenInstitution(IAccountEditorPort& editor) {
    const std::string text = ks::trim(editor.RowText(editor_rows::kInstitution));
    if (text.empty()) {
        editor.FocusRow(editor_rows::kInstitution);
        throw ks::Error("请选择保险机构。");
    }
    // Text that is not a whole number also gives 0, so it takes the default institution, which is
    // written back into the row.
    int institution = ToInt(ks::Value(text));
    if (institution == 0) {
        institution = TKSSIAdapter::DefaultInstitution(&editor.Institutions());
        editor.SetRowText(editor_rows::kInstitution, std::to_string(institution));
    }
    // The default can be 0 as well; the row is then focused so the user can choose.
    if (institution == 0) {
        editor.FocusRow(editor_rows::kInstitution);
        throw ks::Error("请选择保险机构！");
    }
    return institution;
}

// A money row's value; empty rows count as none.
bool RowAmount(IAccountEditorPort& editor, const char* row, const char* caption, ks::Currency& amount) {
    const std::string text = ks::trim(editor.RowText(row));
    if (text.empty()) return false;
    // An unparsable amount throws with the row's caption, while empty text returns false and
    // leaves amount untouched.
    if (!ks::Currency::tryParse(text, amount))
        throw ks::Error(std::string(caption) + "[" + CheckedText(text, caption, kTypedSource) + "]不是有效的金额.");
    return true;
}

// A text column of a record when the reply gave it; checked.
bool RecordText(const ks::MemTable& t, const char* column, const char* caption, std::string& out) {
    // An empty reply table, a missing column and a null value all count as not given, so the row
    // keeps its value for that column.
    if (t.isEmpty()) return false;
    const ks::Field* f = t.findField(column);
    if (!f || f->isNull()) return false;
    out = CheckedText(f->asString(), caption, kInsuranceSource);
    return true;
}

bool RecordValue(const ks::MemTable& t, const char* column, ks::Value& out) {
    if (t.isEmpty()) return false;
    const ks::Field* f = t.findField(column);
    if (!f || f->isNull()) return false;
    out = f->value();
    return true;
}

}  // namespace

void SetColumns(ks::MemTable& table, const TColumnValues& values, bool onlyShared) {
    // before holds each changed field's old value in the order it was changed, so the rollback can
    // undo the changes in reverse.
    std::vector<std::pair<ks::Field*, ks::Value>> before;
    try {
        for (const auto& [name, value] : values) {
            ks::Field* field = table.findField(name);
            // With onlyShared, names the table lacks and read-only columns are skipped. Without
            // it, a missing name is looked up through fieldByName.
            if (onlyShared && (!field || field->readOnly())) continue;
            if (!field) field = &table.fieldByName(name);
            before.emplace_back(field, field->value());
            field->setValue(value);
        }
    } catch (...) {
        // Values are restored newest first, so a column named twice ends with the value it had
        // before the call.
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            try {
                it->first->setValue(it->second);
            } catch (const ks::Error&) {
                // the value was there before: it fits
            }
        }
        // The error that stopped the writes is rethrown once the restore is done.
        throw;
    }
}

// ---- searches ---------------------------------------------------------------------

void SearchFromRow(IAccountEditorPort& editor) {
    const std::string text = editor.EditorText();
    // Issue mode searches patients and the other modes search accounts, both from the editor's
    // current text.
    if (editor.Mode() == EditorMode::Issue)
        SearchPatient(editor, text);
    else
        SearchAccount(editor, text);
}

bool SearchPatient(IAccountEditorPort& editor, std::string_view text) {
    const std::string search = CheckedSearchText(text);
    // A cancelled patient search unlocks the personal rows so the data can be typed by hand.
    if (!DataPicker().Pick(editor.Window(), kPatientPickList, kEditorPickMode, search)) {
        editor.SetPersonalRowsEditable(true);
        return false;
    }
    TakePickedPatient(editor);
    return true;
}

void TakePickedPatient(IAccountEditorPort& editor) {
    TKSDataPicker& picker = DataPicker();
    const int patient = ToInt(picker.PickedValue("VAA01"));
    TColumnValues values;
    // Only picked columns that the account table has are collected, and the shared-only write then
    // skips read-only ones.
    for (const std::string& name : picker.PickedFieldNames())
        if (editor.Account().findField(name)) values.emplace_back(name, picker.PickedValue(name));
    WriteAccount(editor, values, true);
    editor.SetPatientId(patient);
    // The age is recomputed from the birth date just copied. The personal rows stay editable only
    // when the editor allows patient edits.
    AgeFromAccountBirthDate(editor);
    editor.SetPersonalRowsEditable(editor.AllowPatientEdit());
}

bool SearchAccount(IAccountEditorPort& editor, std::string_view text) {
    const std::string search = CheckedSearchText(text);
    // Replace mode passes 2 to the account list and the other modes pass 1.
    const int which = editor.Mode() == EditorMode::Replace ? 2 : 1;
    TKSDataPicker& picker = DataPicker();
    if (!picker.PickEx(editor.Window(), kAccountPickList, {}, ks::Value(), {}, {ks::Value(which)}, {},
                       kEditorPickMode, search))
        return false;
    const int account = ToInt(picker.PickedValue("VBU01"));
    // A pick without a positive VBU01 is an error, not a cancel.
    if (account <= 0) throw ks::Error("检索到的会员帐号无效.");
    editor.LoadAccount(account);
    // A loaded account's personal rows are locked.
    editor.SetPersonalRowsEditable(false);
    return true;
}

// ---- the typed identity number -------------------------------------------------------

bool TakeTypedIdNumber(IAccountEditorPort& editor, ks::Value& entry) {
    const std::string typed = entry.isNull() ? std::string() : ks::trim(entry.asString());
    // Blank input clears the entry and counts as handled.
    if (typed.empty()) {
        entry = ks::Value();
        return true;
    }
    std::string parsed = typed;
    const std::size_t length = ks::utf8Length(typed);
    // Only 15 or 18 UTF-8 characters are checked as an identity number; other lengths go to
    // ParseIDNumber as typed.
    if (length == 15 || length == 18) parsed = CheckedIdNumber(typed, kTypedSource);
    // number keeps the text from before ParseIDNumber is called, and the entry, the identity check
    // and VAA15 use it. result is read from parsed after the call.
    const std::string number = parsed;
    // A number that ParseIDNumber rejects returns false and leaves the entry as typed.
    if (ParseIDNumber(parsed, true) != kIDNumberParsed) return false;
    const ks::KeyValueText result = ks::KeyValueText::parse(parsed);
    // A refused number clears the entry but still returns true.
    if (!IdentityCheckAccepts(number)) {
        entry = ks::Value();
        return true;
    }
    entry = ks::Value(number);
    const int known = ToInt(ks::Value(result.value("VAA01")));
    // In issue mode, a number already known as a patient opens the patient search instead of
    // writing the parsed values.
    if (known > 0 && editor.Mode() == EditorMode::Issue) {
        SearchPatient(editor, number);
        return true;
    }
    const std::string birthText = result.value("BirthDate");
    ks::DateTime birth;
    // Empty or unparsable birth text writes a null VAA12 and keeps the parsed age.
    const bool hasBirth = !birthText.empty() && ks::DateTime::tryParse(birthText, birth);
    WriteAccount(editor,
                 {{"VAA15", ks::Value(number)},
                  {"ABW01", ks::Value(static_cast<long long>(ToInt(ks::Value(result.value("Sex_Code")))))},
                  {"VAA10", ks::Value(static_cast<long long>(ToInt(ks::Value(result.value("Age")))))},
                  {"AAU01", ks::Value(result.value("AgeUnit"))},
                  {"VAA12", hasBirth ? ks::Value(birth) : ks::Value()}},
                 false);
    // The age from the birth date replaces the parsed Age and AgeUnit.
    if (hasBirth) SetAgeFromBirthDate(editor, birth);
    return true;
}

// ---- prefill -------------------------------------------------------------------------

bool PrefillPatient(IAccountEditorPort& editor, int patientId, int secondArg) {
    ks::MemTable found("Cds_Prefill");
    // The patient id and the second argument go to the script in that order, and only the first
    // row is used.
    SettingsDM().LoadScript(found, kPatientPrefillScript,
                            {ks::Value(static_cast<long long>(patientId)), ks::Value(static_cast<long long>(secondArg))});
    if (!found.active() || found.isEmpty()) return false;
    found.first();
    // Only columns that the account row shares and can write are copied.
    WriteAccount(editor, RowColumns(found), true);
    // The patient id is set only when the row carries a positive VAA01.
    if (const ks::Field* id = found.findField("VAA01"); id && ToInt(id->value()) > 0) editor.SetPatientId(ToInt(id->value()));
    editor.SetPersonalRowsEditable(editor.Mode() == EditorMode::Issue && editor.AllowPatientEdit());
    return true;
}

// ---- the identity card reader ------------------------------------------------------------

bool ReadIdentityCard(IAccountEditorPort& editor) {
    ks::ComPtr<ks::IKSIDCard> reader = IdCardReader();
    struct Closing {
        ks::IKSIDCard* r;
        // The destructor closes the device on every exit after this point, including the throws
        // and early returns below.
        ~Closing() { r->CloseDevice(); }
    } closing{reader.get()};
    // Selecting and opening must both answer 1, and the reader's own error text is preferred over
    // the fixed message.
    if (reader->SelectDevice(ToHost(kIdCardDevice).c_str()) != 1 || reader->OpenDevice() != 1) {
        const std::string why = ReaderError(*reader);
        throw ks::Error(why.empty() ? std::string(kIdCardReaderFailed) : why);
    }
    const std::int32_t read = reader->ReadCard(0);
    if (read == 0) return false;  // no card presented
    // Any answer other than 0 and 1 is a failure, reported with the reader's text when it has one.
    if (read != 1) {
        const std::string why = ReaderError(*reader);
        throw ks::Error(why.empty() ? "读取身份证失败." : why);
    }
    // All holder fields are read and checked before the identity check and before any write.
    const CardHolder card = ReadHolder(*reader);
    if (!IdentityCheckAccepts(card.cardNo)) return false;

    // A known patient's card in issue mode goes through the patient search instead of writing the
    // card's own values.
    if (reader->GetKnownPatient() >= 1 && editor.Mode() == EditorMode::Issue) {
        SearchPatient(editor, card.cardNo);
        return true;
    }
    // A day count of zero means no birth date and writes a null VAA12.
    const bool hasBirth = card.birthDays != 0;
    const ks::DateTime birth = hasBirth ? ks::DateTime::fromDays(card.birthDays) : ks::DateTime();
    WriteAccount(editor,
                 {{"VAA15", ks::Value(card.idNumber)},
                  {"ABW01", ks::Value(static_cast<long long>(card.sex))},
                  {"VAA10", ks::Value(static_cast<long long>(card.age))},
                  {"AAU01", ks::Value(card.ageUnit)},
                  {"VAA12", hasBirth ? ks::Value(birth) : ks::Value()},
                  {"VAA05", ks::Value(card.name)},
                  {"ABQ02", ks::Value(card.nation)},
                  {"VAA33", ks::Value(card.address)}},
                 false);
    // Focus moves to the member type row after the write and before the age is recomputed.
    editor.FocusRow(editor_rows::kMemberType);
    // The age from the birth date overrides the card's age and unit written just above.
    if (hasBirth) SetAgeFromBirthDate(editor, birth);
    return true;
}

// ---- the insurance card -----------------------------------------------------------------

bool ReadInsuranceCard(IAccountEditorPort& editor) {
    const int institution = ChosenInstitution(editor);
    // The deposit of insurance patients and the amount it adds to are read first:
    // a value that is no amount stops before the card is read.
    const std::string depositText =
        ks::trim(KsApp().ReadParameter(kMemberParamSystem, kMemberParamProgram, kInsuranceDepositParam, 0));
    ks::Currency deposit;
    // An unset parameter is allowed and skips the deposit rows below.
    if (!depositText.empty() && !ks::Currency::tryParse(depositText, deposit))
        throw ks::Error("医保病人押金设置[" + depositText + "]不是有效的金额.");

    ks::Currency basic;
    // The basic account row is read only when a deposit is set, and an unparsable amount throws
    // before the card is read.
    const bool hasBasic = !depositText.empty() && RowAmount(editor, editor_rows::kBasicAmount, "基本账户", basic);

    TPersonalInfo person;
    person.SetLocation(0);
    person.SetPtName(editor.RowText(editor_rows::kName));
    person.SetIDNumber(editor.RowText(editor_rows::kIdNumber));
    TIAR1Helper own;
    // The editor's own insurance record is filled when it has one, so the result stays with the
    // editor; otherwise a local record is used.
    TIAR1Helper& registration = editor.InsuranceRecord() ? *editor.InsuranceRecord() : own;
    // Each read starts from what is typed now, not from the last card's record.
    registration.Table().emptyTable();
    registration.SetIAA01(institution);
    registration.SetIAK05(editor.RowText(editor_rows::kInsuranceNo));
    TKSSIAdapter& adapter = KSSIAdapter();
    // Both records are exchanged. A cancel returns false with nothing written, and any other
    // answer that is not OK throws the adapter's last error.
    const int answer = adapter.ExchangeRecords(kSICommandReadCard, institution, {&person, &registration});
    if (answer == kSIResultCancelled) return false;
    if (answer != kSIResultOk) throw ks::Error(adapter.LastError());

    // Everything the card returned, checked before the first value is written.
    const ks::MemTable& p = person.Table();
    const ks::MemTable& r = registration.Table();
    TColumnValues values;
    std::string text;
    if (RecordText(p, "PtName", "姓名", text)) values.emplace_back("VAA05", ks::Value(text));
    ks::Value v;
    if (RecordValue(p, "Sex", v)) values.emplace_back("ABW01", v);
    const bool hasBirth = !p.isEmpty() && person.HasBirthDay();
    // A birth date takes the place of the reply's age, since the age is computed from it at the
    // end.
    if (hasBirth)
        values.emplace_back("VAA12", ks::Value(person.BirthDay()));
    else if (RecordValue(p, "Age", v))
        values.emplace_back("VAA10", v);
    // An empty identity number writes null; otherwise the number is checked before the write.
    if (RecordText(p, "IDNumber", "身份证号码", text))
        values.emplace_back("VAA15", text.empty() ? ks::Value() : ks::Value(CheckedIdNumber(text, kInsuranceSource)));
    if (RecordText(p, "Folk", "民族", text)) values.emplace_back("ABQ02", ks::Value(text));
    if (RecordText(r, "IAR13", "工作单位", text)) values.emplace_back("VAA47", ks::Value(text));
    if (RecordText(p, "Address", "住址", text)) values.emplace_back("VAA33", ks::Value(text));
    std::string cardNo;
    const bool hasCardNo = RecordText(r, "IAK05", "保险号", cardNo);
    // All card values go in one call, so a failure leaves the row as it was.
    WriteAccount(editor, values, false);
    if (!depositText.empty()) {
        editor.SetRowText(editor_rows::kDeposit, deposit.format(2));
        // With basic 100 and deposit 500, the deposit row shows "500.00" and the pay row "600.00".
        // Without a basic amount, the pay row is "500.00".
        editor.SetRowText(editor_rows::kPayAmount, (hasBasic ? basic + deposit : deposit).format(2));
    }
    // The insurance number row changes only when the reply carried a number.
    if (hasCardNo) editor.SetRowText(editor_rows::kInsuranceNo, cardNo);
    if (hasBirth) SetAgeFromBirthDate(editor, person.BirthDay());
    return true;
}

// ---- age and member type ------------------------------------------------------------------

void SetAgeFromBirthDate(IAccountEditorPort& editor, ks::DateTime birthDate) {
    int age = 0;
    std::string unit;
    CalcAge(age, unit, editor.AgeMode(), birthDate);
    // Age and unit are written together, so a failed write changes neither.
    WriteAccount(editor, {{"VAA10", ks::Value(static_cast<long long>(age))}, {"AAU01", ks::Value(unit)}}, false);
}

void BirthDateChanged(IAccountEditorPort& editor) {
    ks::DateTime birth;
    // A cleared or unparsable birth date clears the age but leaves its unit.
    if (AccountBirthDate(editor, birth))
        SetAgeFromBirthDate(editor, birth);
    else
        WriteAccount(editor, {{"VAA10", ks::Value()}}, false);
}

void MemberTypeChanged(IAccountEditorPort& editor) {
    const ks::Field* type = editor.Account().findField("VBU08");
    // With no type column, a null type or an inactive type list, ABC02 stays as it is.
    if (!type || type->isNull()) return;
    ks::MemTable& types = editor.MemberTypes();
    if (!types.active()) return;
    // The type is matched as a whole number, so text codes compare by their integer value and
    // unparsable text looks up 0.
    const std::vector<ks::Value> key = {ks::Value(static_cast<long long>(ToInt(type->value())))};
    if (types.lookup("SAA01", key, "SAA01").isNull()) return;  // not a member type of the list
    // The matching type's ABC02 replaces the row's value.
    WriteAccount(editor, {{"ABC02", types.lookup("SAA01", key, "ABC02")}}, false);
}

// ---- the identity check ---------------------------------------------------------------------

bool IdentityCheckAccepts(std::string_view number) {
    // The number travels as one key=value line.
    const std::string checked = CheckedIdNumber(number, kTypedSource);
    ks::MemTable answer("kbm_Member_Check");
    // The checked number goes to the host query as one "VAA15=" line.
    SettingsDM().RunHostQuery(&answer, kIdentityCheckQuery, true, "VAA15=" + checked);
    // No answer row, or an empty message below, accepts the number without any dialog.
    if (!answer.active() || answer.isEmpty()) return true;
    answer.first();
    const ks::Field* style = answer.findField("DoStyle");
    const ks::Field* message = answer.findField("MsgInfo");
    const std::string text = message && !message->isNull() ? message->asString() : std::string();
    if (text.empty()) return true;
    bool accepted = true;
    // Style 1 informs and accepts, style 2 asks and accepts unless the answer is No, and style 3
    // informs and refuses; any other style accepts silently.
    switch (style ? ToInt(style->value()) : 0) {
        case 1: MsgBox(text, "提示", kMbIconInformation); break;
        case 2: accepted = MsgBox(text, "提示", kMbQuestionYesNo) != ks::ui::mrNo; break;
        case 3:
            MsgBox(text, "提示", kMbIconInformation);
            accepted = false;
            break;
        default: break;
    }
    // A refused number is put on the clipboard.
    if (!accepted) ks::ui::Backend::current().setClipboardText(checked);
    return accepted;
}

}  // namespace ksc
