#pragma once
// The account editor's new card and new account: the card read for issue and
// replacement ("发卡信息" rows), the holder's data from the card dialog or from
// a service request, and the number of a new account.
#include <string>
#include <string_view>

namespace ksc {

class IAccountEditorPort;
class TCardReader;

// The numbered script of one card (card id, 1).
inline constexpr int kCardScript = 6448;
// Source and action of the holder-data log records.
inline constexpr const char* kIssueLogSource = "会员发卡";
inline constexpr const char* kIssueLogAction = "发卡数据";

// Fills the new-card rows from the card of that id (nothing for an id below 1
// or a card that is not there): the record id, inner code, number, creation
// and validity dates.
void LoadNewCard(IAccountEditorPort& port, long long cardId);

// F1 while the new card's number row is shown: the card dialog "补卡 ->请刷卡读
// 取发卡信息" (Replace); a card read loads its VCB01 (0 when not a number: the
// rows keep their values) and shows "保存" pressed. Answers whether a card was read.
bool ReadNewCard(IAccountEditorPort& port);

// Mode 0 only: the holder's data of the card read into the account row (each
// value only when the card has it; a birth date recomputes the age), and VBU03 =
// the current year + 8 characters of the card number from its 8th. Logged first.
void TakeHolderData(IAccountEditorPort& port, const TCardReader& reader);

// Mode 0 only: the same from a service request's key=value lines (CardNo, Name,
// Sex_Code, Age, Age_Code, Birth, _身份证号, _联系电话, _单位名称, Address). A
// line without a name, a name given twice, an age that is not a whole number or
// a birth date that is not a date fails with a message naming it, before
// anything is taken. A CardNo holding "Face.No" gives VBU03 as above.
void TakeHolderText(IAccountEditorPort& port, std::string_view request);

// The current year followed by a new id for "VBU01", at least 8 digits.
std::string NewAccountNumber();
// VBU03 of the account row, when still empty, becomes NewAccountNumber().
void FillAccountNumber(IAccountEditorPort& port);

}  // namespace ksc
