#pragma once
// Simulated insurance and identity-card components of the host.
//
// "Ks.Insurance" (program kInsuranceProgram of the simulator settings):
//   command 100001  answers 1 with <ROOT><COUNT>n</COUNT></ROOT> (setting Count)
//   command 100210  reads the insurance card: takes the row document the module
//                   sends (/Root/PersonInfo and /Root/IAR1, one "Ie" each) and
//                   answers setting Result: 1 with the document, its rows filled
//                   from the card (setting Card, key=value lines: PtName, Sex,
//                   BirthDay, Age, IDNumber, Folk, Address, PtType, ownPay for the
//                   person, any other name for the registration row, e.g. IAK05,
//                   IAR13); 2 as cancelled by the person; 3 failing with setting
//                   ErrorText. Without a card it fails "没有读到医保卡.".
//   Settings CountReply and CardReply, when not empty, are answered as they
//   stand instead of the documents (a component that answers badly).
//   Every command is written to the host log (module "Ks.Insurance", action
//   "Execute"): what it received and what it answered.
//
// "KS.Plugin.Container" (program kContainerProgram): CreateObject offers the
// objects named in setting Objects (";"-separated, default "IKSChinaIDCard"):
// a card reader (IKSIDCard) whose ReadCard reads the card on the reader instead
// of showing the card dialog. Setting Card holds it as key=value lines:
// IDNumber (the number read) and what the card carries (Name, Sex, Nation,
// Birth, Address, Age, AgeUnit); empty: no card on the reader. Setting Fault
// makes reads fail with its text. The reader's device "ChinaIDCard" must be
// configured as for the card reader service.
//
// "KS.Patient" (program kPatientProgram): the patient editor. Command 309 edits
// the patient the text names ("VAA01=n" lines) and answers setting Result: 1 as
// saved, anything else as closed without saving; other commands answer 0. Each
// call is written to the host log (module "KS.Patient").
//
// Setting Enabled "0" takes any of these components away: the host then has none.
#include "host/host_core.h"
#include "host/simulator_settings.h"

namespace ks::host {

inline constexpr int kInsuranceProgram = 210;
inline constexpr int kContainerProgram = 220;
inline constexpr int kPatientProgram = 230;

namespace insurance_setting {
inline constexpr SimulatorSetting Enabled{kInsuranceProgram, 1, "Enabled", "1"};
inline constexpr SimulatorSetting Count{kInsuranceProgram, 2, "Count", "1"};
inline constexpr SimulatorSetting Result{kInsuranceProgram, 3, "Result", "1"};
inline constexpr SimulatorSetting ErrorText{kInsuranceProgram, 4, "ErrorText", "医保读卡失败."};
inline constexpr SimulatorSetting Card{kInsuranceProgram, 5, "Card", ""};
inline constexpr SimulatorSetting CountReply{kInsuranceProgram, 6, "CountReply", ""};
inline constexpr SimulatorSetting CardReply{kInsuranceProgram, 7, "CardReply", ""};
}  // namespace insurance_setting

namespace container_setting {
inline constexpr SimulatorSetting Enabled{kContainerProgram, 1, "Enabled", "1"};
inline constexpr SimulatorSetting Objects{kContainerProgram, 2, "Objects", "IKSChinaIDCard"};
inline constexpr SimulatorSetting Card{kContainerProgram, 3, "Card", ""};
inline constexpr SimulatorSetting Fault{kContainerProgram, 4, "Fault", ""};
}  // namespace container_setting

namespace patient_setting {
inline constexpr SimulatorSetting Enabled{kPatientProgram, 1, "Enabled", "1"};
inline constexpr SimulatorSetting Result{kPatientProgram, 2, "Result", "1"};
}  // namespace patient_setting

// Registers "Ks.Insurance", "KS.Plugin.Container" and "KS.Patient" with the host's components.
void registerInsuranceSimulators(HostCore& core);

}  // namespace ks::host
