#pragma once
// The host's card reader service "IKSIDCard" (kestrel/devices.h). One object
// serves the devices configured on the workstation, chosen by name:
// "CustomerCard" (member cards at the card dialog), "ChinaIDCard" (identity
// cards) and "VBU_Card" (writing blank cards).
//
// The devices are simulated. Their configuration is the host table KsCardDevice
// (Name, Enabled, Fault): a device without an enabled row is not configured and
// answers IsEnabled false with a last-error text; a Fault text makes every read
// and write fail with it, as a broken reader would. ReadCard shows the card
// dialog TKsCardReadForm, where the card is "presented" by typing what the
// reader would read:
//   edtCardNo  the card: a member card's identity (VCB02) or printed number
//              (VCB04), an identity card's number; empty: no card presented
//   memHolder  key=value lines the card itself carries (identity cards: Name,
//              Sex, Nation, Birth, Address, Age, AgeUnit); they override what the
//              database knows
//   edtFault   a fault of the reader to report instead of reading
// and btnOK / btnCancel. A member card answers from the database: the card
// (VCB01, VCB02, VCB04), its account (VBU01, VBU09) and the account's patient
// (holder values, the known patient). An identity card finds its patient by
// identity number (VAA15). WriteCard records what was written in the host
// table KsCardWrite.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/host_core.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace ks::host {

class TKsCardReadForm : public ui::Form {
public:
    TKsCardReadForm();
    std::string className() const override { return "TKsCardReadForm"; }

    ui::Label* state;  // "lblState": what the module asked for (".State")
    ui::Edit* cardNo;
    ui::Memo* holder;
    ui::Edit* fault;
    ui::Button* ok;
    ui::Button* cancel;
};

// Creates the device tables when missing (every known device enabled, no fault).
void applyCardDeviceSchema(HostDb& db);

// Registers the service "IKSIDCard"; each CreateObject makes a new reader object.
void registerCardReaderService(HostCore& core);

// Reader objects of this process that were opened (OpenDevice) and not closed
// since (CloseDevice, SelectDevice), including those released while open: what
// a module leaves open shows here.
int openCardReaders();

// A card lying on a reader that reads without the card dialog: the number it
// presents, the key=value lines it carries (as memHolder) and a fault of the
// reader to report instead. None: no card on the reader.
struct PlacedCard {
    std::string cardNo;
    std::string holder;
    std::string fault;
};
using CardSource = std::function<std::optional<PlacedCard>()>;
// A new reader object (one reference for the caller) whose ReadCard takes the
// card from source instead of showing the card dialog.
IKsUnknown* createCardReader(const std::shared_ptr<HostCore>& core, CardSource source);

}  // namespace ks::host
