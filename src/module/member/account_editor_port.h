#pragma once
// What the account editor's operations (card swipe and passwords, personal
// data) see of the editor screen. Tfrm_KSRate_VBU1_Edit implements it; the
// operations live in their own units and are tested against small fakes.
//
// Row names are the screen's component names. The unbound rows of the right
// grid are named by the constants below so that the screen and the operations
// agree on them.
#include <string>
#include <string_view>

namespace ks {
class MemTable;
namespace ui {
class Control;
}
}  // namespace ks

namespace ksc {

// The editor's seven modes, in the order of their names.
enum class EditorMode : unsigned char {
    Issue = 0,     // 发卡
    Replace = 1,   // 补卡
    Lost = 2,      // 挂失
    Return = 3,    // 退卡
    Recharge = 4,  // 充值
    Password = 5,  // 更改密码
    Refund = 6,    // 退费
};

// "发卡", "补卡", ... for modes 0..6; "" beyond.
const char* EditorModeName(EditorMode mode);

namespace editor_rows {
// Account grid (cg_VBU1), bound to the account row.
inline constexpr const char* kSearch = "col_Search";                  // 检索会员 / 检索病人
inline constexpr const char* kIdNumber = "cg_VBU1DBEditorRow11";      // 身份证号码 (VAA15)
inline constexpr const char* kName = "col_VAA05";                     // 姓名
inline constexpr const char* kBirthDate = "cg_VBU1DBEditorRow12";     // 出生日期 (VAA12)
inline constexpr const char* kMemberType = "cg_VBU1DBEditorRow4";     // 会员类型 (VBU08)
inline constexpr const char* kInstitution = "col_IAA01";              // 保险机构
inline constexpr const char* kInsuranceNo = "col_IAK05";              // 保险号
// Picker rows of the account grid (their ellipsis buttons open a pick list).
inline constexpr const char* kNation = "col_ABQ02";                   // 民族
inline constexpr const char* kRelation = "col_VAA41";                 // 与客户关系
inline constexpr const char* kLearnedFrom = "col_BDX02";              // 了解途径
inline constexpr const char* kWorkUnit = "col_BAQ01";                 // 工作单位 (BAQ01A, BAQ03A)
inline constexpr const char* kSalesman = "col_VBU10";                 // 业务员 (VBU11)
inline constexpr const char* kIntroducer = "cg_VBU1DBEditorRow10";    // 介绍人 (VBU01BEx)
// Right grid (cxVerticalGrid1), unbound values held by the rows.
inline constexpr const char* kOldCardNo = "Form_OldCard_VCB04";       // 原会员卡信息: 卡号
inline constexpr const char* kOldCardIssuer = "Form_OldCard_BCE03";   // 发卡人
inline constexpr const char* kOldCardCreated = "Form_OldCard_VCB15";  // 创建日期
inline constexpr const char* kOldCardIssued = "Form_OldCard_VCB16";   // 发卡日期
inline constexpr const char* kOldCardValid = "Form_OldCard_VCB17";    // 有效日期
inline constexpr const char* kNewCardNo = "Form_NewCard_VCB04";       // 发卡信息: 卡号
inline constexpr const char* kNewCardIssuer = "Form_NewCard_BCE03";   // 发卡人
inline constexpr const char* kNewCardCreated = "Form_NewCard_VCB15";  // 创建日期
inline constexpr const char* kNewCardValid = "Form_NewCard_VCB17";    // 有效日期
inline constexpr const char* kNewCardMain = "Form_NewCard_Main";      // 主卡 (hidden)
inline constexpr const char* kNewCardId = "Form_NewCard_VCB01";       // 请刷卡 (hidden): the card's record id
inline constexpr const char* kNewCardInner = "Form_NewCard_VCB02";    // 卡内码 (hidden)
inline constexpr const char* kNewCardCheck = "Form_NewCard_VCB03";    // 验证码 (hidden)
inline constexpr const char* kOldPassword = "Form_Pass_Old";          // 原密码
inline constexpr const char* kNewPassword = "Form_Pass_New";          // 新密码
inline constexpr const char* kConfirmPassword = "Form_Pass_Confirm";  // 确认密码
inline constexpr const char* kPayMethod = "cxVerticalGrid1EditorRow1";   // 支付方式
inline constexpr const char* kBasicAmount = "cxVerticalGrid1EditorRow2"; // 基本账户 (工本费 in mode 1)
inline constexpr const char* kDeposit = "ipt_VBU16";                     // 押金
inline constexpr const char* kPayAmount = "cxVerticalGrid1EditorRow4";   // 支付金额
inline constexpr const char* kGiftAmount = "cxVerticalGrid1EditorRow3";  // 赠送账户
inline constexpr const char* kPointsAmount = "VBU17_Editor";             // 积分账户
inline constexpr const char* kMemo = "cxVerticalGrid1EditorRow9";        // 充值备注 (补卡备注, 退费备注)
inline constexpr const char* kUnlinkPatient = "Cancel_Cate_Unlink";   // 取消关联病人
// Sections of the right grid.
inline constexpr const char* kNewCardSection = "Form_NewCard";
inline constexpr const char* kPasswordSection = "Form_Pass";
inline constexpr const char* kRechargeSection = "Form_Recharge";
}  // namespace editor_rows

class TIAR1Helper;

class IAccountEditorPort {
public:
    virtual ~IAccountEditorPort() = default;

    virtual EditorMode Mode() const = 0;
    // CdsVBU1: the account row, appended (new account) or in edit.
    virtual ks::MemTable& Account() = 0;
    // Puts the account row into edit, appending one (with a new row's
    // defaults) when the table is empty.
    virtual void EditAccountRow() = 0;
    // Loads an account by id into the account row (0: a new row).
    virtual void LoadAccount(int accountId) = 0;

    // VAA01 of the chosen patient; 0 for a new patient.
    virtual int PatientId() const = 0;
    virtual void SetPatientId(int id) = 0;
    // Module parameter 31: personal data stays editable at issue for a known patient.
    virtual bool AllowPatientEdit() const = 0;
    // How ages are derived from birth dates (item 58 of system 9999).
    virtual int AgeMode() const = 0;
    // Module parameter 16 ("密码长度") when parameter 17 ("必须输入密码") is on
    // and 16 is above 0: a password is then required and has at most that many
    // characters. Otherwise 0: it may be empty and has at most 12.
    virtual int RequiredPasswordLength() const = 0;
    // Name, sex, fee class, age and age unit rows.
    virtual void SetPersonalRowsEditable(bool on) = 0;

    // CdsSAA1 (member types, with SAA01, SAA04 and ABC02) and kbm_IAA1
    // (insurance institutions, with IAA01 and ROWNR).
    virtual ks::MemTable& MemberTypes() = 0;
    virtual ks::MemTable& Institutions() = 0;

    // Unbound rows of the right grid and bound rows of the account grid, by name.
    virtual std::string RowText(std::string_view row) const = 0;
    virtual void SetRowText(std::string_view row, std::string_view text) = 0;
    virtual bool RowShown(std::string_view row) const = 0;
    virtual void FocusRow(std::string_view row) = 0;
    // The text in the focused row's editor (what the operator typed).
    virtual std::string EditorText() const = 0;

    // Shows "保存" pressed after a new card was read.
    virtual void PressSave() = 0;

    // The screen's window: pick dialogs are shown over it (null: none).
    virtual ks::ui::Control* Window() = 0;
    // Cds_SAK1: the introducer grid's rows (SAK03, BCE01, BCE03, SAK06, SAK08).
    virtual ks::MemTable& Introducers() = 0;
    // Moves the focus to a column of the introducer grid, by its field.
    virtual void FocusIntroducerColumn(std::string_view field) = 0;
    // The screen's insurance registration record, made when it opened with
    // insurance available; none otherwise (a card read then uses its own).
    virtual TIAR1Helper* InsuranceRecord() const { return nullptr; }
};

}  // namespace ksc
