#pragma once
// The member's personal data in the account editor: the patient columns of the
// account row filled from a patient search, an account search, a typed identity
// number, the calling module's prefill, the identity card reader and the
// insurance card; the age from a birth date, the fee class of a member type and
// the site's identity check ("Member.IDCard.Check") that every identity number
// from a typed entry or the card reader passes first.
//
// Each operation works on the editor through IAccountEditorPort and is started
// by the row or button named at it. A source that fails throws ks::Error with
// the text the person reads and leaves the account row as it was: every value
// read from outside is checked before the first one is written.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "base/value.h"
#include "module/member/account_editor_port.h"

namespace ksc {

// The named query of the identity check and its answer table.
inline constexpr const char* kIdentityCheckQuery = "Member.IDCard.Check";
// Pick lists and scripts of the personal data.
inline constexpr int kPatientPickList = 6446;
inline constexpr int kAccountPickList = 6447;
inline constexpr int kPatientPrefillScript = 6468;
// The picker mode of the editor's pick lists.
inline constexpr int kEditorPickMode = 1;
// Module parameter 26: the deposit of insurance patients.
inline constexpr int kInsuranceDepositParam = 26;

// Column values for a record, by column name.
using TColumnValues = std::vector<std::pair<std::string, ks::Value>>;

// Sets the values in the current record of a table being edited. A value that
// does not fit its column fails, and the values set before it are put back: the
// record changes whole or not at all. Unless onlyShared, a column the table
// lacks fails too; with it, columns the table lacks or holds read-only are
// passed over.
void SetColumns(ks::MemTable& table, const TColumnValues& values, bool onlyShared = false);

// "检索病人" / "检索会员" (the search row's button): the patient search in mode 0,
// the account search in the other modes, with the text typed in the row.
void SearchFromRow(IAccountEditorPort& editor);

// Patient search (mode 0): pick list 6446 with the typed text. A picked patient
// is taken (TakePickedPatient); without a pick the personal rows stay editable.
// Answers whether a patient was picked.
bool SearchPatient(IAccountEditorPort& editor, std::string_view text);
// Copies the data picker's picked patient into the account row: every column the
// row also has, PatientId := VAA01, the age from VAA12 when there is one; the
// personal rows are editable only with AllowPatientEdit. The duplicate check at
// confirmation takes its pick (list 6491) the same way.
void TakePickedPatient(IAccountEditorPort& editor);

// Account search (modes 1 to 6): pick list 6447 with 2 in mode 1 (invalid
// accounts too), 1 otherwise. A picked account is loaded and the personal rows
// become read-only. Answers whether an account was picked.
bool SearchAccount(IAccountEditorPort& editor, std::string_view text);

// Validation of "身份证号码" (the entry is the value typed, trimmed here). Empty:
// accepted. Otherwise the identity routine (with the patient lookup) checks it;
// its refusal is thrown with its message, and a number that is not made of
// digits (and a final X) is refused as "身份证号码无效: ...". After the
// check-character warning the routine already showed, the answer is false: the
// entry is refused and the row keeps its value. A number the identity check
// refuses is accepted as an empty entry (cleared). A number of a patient the
// hospital knows, at issue, starts the patient search with it; any other number
// sets VAA15, ABW01, VAA10, AAU01 and VAA12 and the age. Answers true to take
// the entry as it now stands.
bool TakeTypedIdNumber(IAccountEditorPort& editor, ks::Value& entry);

// Prefill at issue (the show operation): script 6468 with the patient and the
// caller's second argument. A patient found is copied into the account row (every
// column it also has, PatientId := its VAA01) and the personal rows are editable
// only with AllowPatientEdit. Answers whether a patient was found.
bool PrefillPatient(IAccountEditorPort& editor, int patientId, int secondArg);

// "读取身份证": reads the identity card on the reader of the host component
// "KS.Plugin.Container" (object "IKSChinaIDCard", else "IKSIDCard"; device
// "ChinaIDCard"). A number the identity check accepts fills the personal data
// from the card (the focus moves to "会员类型"), unless it is a patient the
// hospital knows at issue: then the patient search runs with the number.
// Answers whether the card's data was taken (copied or searched for); false when
// no card was read or the check refused it.
bool ReadIdentityCard(IAccountEditorPort& editor);

// "医保刷卡": reads the insurance card through the insurance adapter (command
// 100210) for the institution of "保险机构" (0: the default institution). On
// success the deposit of insurance patients (module parameter 26) goes into
// "押金" and "支付金额", the card number into "保险号" and what the card returns
// into the account row. Answers false when the person cancelled at the component.
bool ReadInsuranceCard(IAccountEditorPort& editor);

// The age of a birth date (with AgeMode) into VAA10 and AAU01.
void SetAgeFromBirthDate(IAccountEditorPort& editor, ks::DateTime birthDate);
// "出生日期" edited: a cleared date clears VAA10, another date sets the age.
void BirthDateChanged(IAccountEditorPort& editor);
// "会员类型" changed: the fee class (ABC02) of the member type chosen (VBU08).
void MemberTypeChanged(IAccountEditorPort& editor);

// The site's identity check of a number: the named query "Member.IDCard.Check"
// with "VAA15=<number>". No row or no message: accepted. DoStyle 1 shows the
// message and accepts, 2 asks it (No refuses), 3 shows it and refuses; any other
// style accepts. A refused number is left on the clipboard.
bool IdentityCheckAccepts(std::string_view number);

}  // namespace ksc
