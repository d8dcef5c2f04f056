#pragma once
// The module's settings cache: the parameters of system 1, program 116001 that
// the member screen, the account editor and the recharge read again and again.
// It loads once per module life, on first use, from the signed-in user's
// parameters (script 87); the parameters dialog refreshes part of it when it
// saves. The release of the module drops it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/currency.h"

namespace ksc {

// The program of this module's parameters (system 1).
inline constexpr int kMemberParamSystem = 1;
inline constexpr int kMemberParamProgram = 116001;

struct TMemberSettings {
    std::int64_t RechargePrint = 0;  // item 2 "打印小票" (recharge): 0 no, 1 auto, 2 ask
    std::int64_t Param6 = 0;         // item 6
    int AllowBuildCard = 0;          // item 1 "发卡时允许建卡"; a value above 1 counts as 0
    int ReturnDeposit = 0;           // item 4 "退卡时": 1 returns the deposit
    bool UnlinkOnReturn = false;     // item 15 "退卡时取消关联"
    int PasswordLength = 12;         // item 16 "密码长度"
    bool PasswordRequired = false;   // item 17 "必须输入密码"
    ks::Currency ReplaceFee;         // item 12 "补卡(工本费)"
    int ReplaceFeeAgain = 0;         // item 13 "工本费": 1 charges it again
    int ShowPending = 0;             // item 19 "显示待结账金额"
    int NoModify = 0;                // item 21 "禁止修改"
    int NoBasicAccount = 0;          // item 22 "禁止基本账户"
    std::int64_t PrintOccasions = 0; // item 11 "打印场合", set only by the parameters dialog
};

// A parameter's text as a whole number (blanks around it allowed); none when it
// is empty or not a number.
std::optional<std::int64_t> ParamInt(std::string_view text);

// The key of a cached parameter: "1.116001.<item>.0".
std::string MemberParamKey(int item);

// Fills the settings from "key=value" lines as script 87 gives them; missing or
// unreadable values count as 0 (the password length as 12).
TMemberSettings ParseMemberSettings(const std::vector<std::string>& lines);

// The cached settings, loaded from the store on first use in this module life.
TMemberSettings& MemberSettings();
// Whether the cache holds the settings of this module life.
bool MemberSettingsLoaded();

// Drops the cache on the module's start and release events.
void MemberSettingsCallback(int event);

}  // namespace ksc
