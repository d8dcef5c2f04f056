#pragma once
// Devices and outside services the host offers as named services: the card
// reader (IKSIDCard, with the member-card consumption interface IKSCardConsume),
// the payment terminal (IKSPOSClient), the customer display (IKSLEDClient), online
// payment channels (IKSNetPosClient), HTTP commands (IKSCommonHttpCmd), process
// quality messages (IKSBPQCInfoClient) and telephony (IKSCTIClient).
//
// Calling convention of this header: these are plain calls. An operation whose
// comment gives "-> int32" or "-> KsBool" returns that answer directly (not a
// KsResult): 0 or kFalse is the device's "no"/failure, and nothing is thrown.
// Operations that hand out text or a date use the usual KsResult with an
// out-parameter (strings.h); their failure text is the object's GetLastError
// (IKSInterface) where the interface has one.
//
// Texts exchanged with devices and services are key=value lines joined by CR LF.
#include <cstdint>

#include "kestrel/guids.h"
#include "kestrel/interfaces.h"
#include "kestrel/strings.h"
#include "kestrel/types.h"
#include "kestrel/unknown.h"

namespace ks {

// Common part of the card reader, the payment terminal and the customer display.
// One object serves several configured devices, chosen by name.
class IKSDeviceBase : public IKSInterface {
public:
    static constexpr KsGuid kIID = iid::IKSDeviceBase;
    // The device is configured on this workstation. -> KsBool
    /*  6 */ virtual KsBool IsEnabled() = 0;
    KS_RESERVED_SLOT(7)
    KS_RESERVED_SLOT(8)
    // Chooses the configured device by name ("UnionPayPOS", "CustomerCard",
    // "ChinaIDCard", a display view ...). -> int32: 1 when it exists.
    /*  9 */ virtual std::int32_t SelectDevice(KsStrIn Name) = 0;
    KS_RESERVED_SLOT(10)
    KS_RESERVED_SLOT(11)
    // A value the device holds after its last operation (the card reader's
    // GetCardValue: "VBU01", "VCB01", "_身份证号" ...); empty when unknown.
    /* 12 */ virtual KsResult GetDeviceValue(KsStrIn Name, KsStr* Value) = 0;
    KS_RESERVED_SLOT(13)
    KS_RESERVED_SLOT(14)
    // -> int32: 1 when the device is open and ready.
    /* 15 */ virtual std::int32_t OpenDevice() = 0;
    /* 16 */ virtual std::int32_t CloseDevice() = 0;
    KS_RESERVED_SLOT(17)
    // One setting as "." + name + "=" + value (".AppMode=2", ".Caption=发卡").
    // -> int32: the device's answer (for ".AppMode=" its application mode).
    /* 18 */ virtual std::int32_t SetDeviceValue(KsStrIn Line) = 0;

protected:
    ~IKSDeviceBase() = default;
};

// The bank-card payment terminal.
class IKSPOSClient : public IKSDeviceBase {
public:
    static constexpr KsGuid kIID = iid::IKSPOSClient;
    // Runs a terminal command (1 sale, 2 refund ...); Text is in/out: the request,
    // then the reply. -> int32: 1 on success.
    /* 19 */ virtual std::int32_t ExecuteCommand(std::int32_t Command, KsStr* Text) = 0;

protected:
    ~IKSPOSClient() = default;
};

// The customer-facing display.
class IKSLEDClient : public IKSDeviceBase {
public:
    static constexpr KsGuid kIID = iid::IKSLEDClient;
    // Shows Text ("<Send Command=...>...</Send>"). -> int32: 1 when shown.
    /* 19 */ virtual std::int32_t SendText(KsStrIn Text) = 0;

protected:
    ~IKSLEDClient() = default;
};

// The card reader (member cards and identity cards).
class IKSIDCard : public IKSDeviceBase {
public:
    static constexpr KsGuid kIID = iid::IKSIDCard;
    /* 19 */ virtual KsResult GetCardNo(KsStr* CardNo) = 0;
    KS_RESERVED_SLOT(20)
    // -> int32: below 1 when the holder is not a known patient.
    /* 21 */ virtual std::int32_t GetKnownPatient() = 0;
    /* 22 */ virtual KsResult GetHolderName(KsStr* Name) = 0;
    // -> int32: the holder's sex code, 0 when the card has none.
    /* 23 */ virtual std::int32_t GetSexCode() = 0;
    // A text describing the card read (logged with the holder data).
    /* 24 */ virtual KsResult GetCardText(KsStr* Text) = 0;
    /* 25 */ virtual KsResult GetIDNumber(KsStr* Number) = 0;
    KS_RESERVED_SLOT(26)
    /* 27 */ virtual KsResult GetNation(KsStr* Nation) = 0;
    // Days since 1899-12-30; 0 when the card has none.
    /* 28 */ virtual KsResult GetBirthDate(double* Date) = 0;
    /* 29 */ virtual KsResult GetAddress(KsStr* Address) = 0;
    KS_RESERVED_SLOT(30)
    KS_RESERVED_SLOT(31)
    KS_RESERVED_SLOT(32)
    // -> int32: the holder's age, 0 when the card has none.
    /* 33 */ virtual std::int32_t GetAge() = 0;
    /* 34 */ virtual KsResult GetAgeUnit(KsStr* Unit) = 0;
    // Card writing (profile "VBU_Card"): the identity read from the card's chip or
    // stripe by the last ReadCard.
    /* 35 */ virtual KsResult GetCardId(KsStr* CardId) = 0;
    // Forgets the values set for the next WriteCard. -> int32: 1.
    /* 36 */ virtual std::int32_t ClearValues() = 0;
    // One value to write ("CardId" ...). -> int32: 1 when the device takes it.
    /* 37 */ virtual std::int32_t SetWriteValue(KsStrIn Name, KsStrIn Value) = 0;
    // Writes the values set onto the card presented. -> int32: 1 when written.
    /* 38 */ virtual std::int32_t WriteCard() = 0;
    // Shows the host's card dialog and waits. -> int32: 1 when a card was read
    // and confirmed.
    /* 39 */ virtual std::int32_t ReadCard(std::int32_t Mode) = 0;

    // The card reader's name for GetDeviceValue.
    KsResult GetCardValue(KsStrIn Name, KsStr* Value) { return GetDeviceValue(Name, Value); }

protected:
    ~IKSIDCard() = default;
};

// The member-card consumption interface a card device may offer (queried on the
// card reader object).
class IKSCardConsume : public IKSIDCard {
public:
    static constexpr KsGuid kIID = iid::IKSCardConsume;
    KS_RESERVED_SLOT(40)
    KS_RESERVED_SLOT(41)
    // Kind 7 prints an itemised list, 8 a recharge receipt; Text is in/out.
    // -> int32: 1 on success.
    /* 42 */ virtual std::int32_t ExecuteCardCommand(std::int32_t Kind, KsStr* Text) = 0;

protected:
    ~IKSCardConsume() = default;
};

// An online payment channel ("IKSNetPOSWeChat", "IKSNetPOSAliPay" ...).
class IKSNetPosClient : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSNetPosClient;
    /*  3 */ virtual KsBool IsAvailable() = 0;
    KS_RESERVED_SLOT(4)
    // Text is in/out (request, reply). -> int32: above 0 on success.
    /*  5 */ virtual std::int32_t ExecuteCommand(std::int32_t Command, KsStr* Text) = 0;

protected:
    ~IKSNetPosClient() = default;
};

// HTTP commands to outside services (200008 bank message push ...).
class IKSCommonHttpCmd : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSCommonHttpCmd;
    /*  3 */ virtual KsBool IsAvailable() = 0;
    KS_RESERVED_SLOT(4)
    // Text is in/out. -> int32: the command's result.
    /*  5 */ virtual std::int32_t ExecuteCommand(std::int32_t Command, KsStr* Text) = 0;

protected:
    ~IKSCommonHttpCmd() = default;
};

// Process quality messages (business-process events 10000058 ...).
class IKSBPQCInfoClient : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSBPQCInfoClient;
    /*  3 */ virtual KsBool IsAvailable() = 0;
    KS_RESERVED_SLOT(4)
    // Event Command with its key=value Text; Param is 0. -> int32: the result.
    /*  5 */ virtual std::int32_t ExecuteCommand(std::int32_t Command, KsStrIn Text, std::int32_t Param) = 0;

protected:
    ~IKSBPQCInfoClient() = default;
};

// Telephony messages.
class IKSCTIClient : public IKsUnknown {
public:
    static constexpr KsGuid kIID = iid::IKSCTIClient;
    KS_RESERVED_SLOT(3)
    KS_RESERVED_SLOT(4)
    KS_RESERVED_SLOT(5)
    KS_RESERVED_SLOT(6)
    KS_RESERVED_SLOT(7)
    KS_RESERVED_SLOT(8)
    KS_RESERVED_SLOT(9)
    KS_RESERVED_SLOT(10)
    KS_RESERVED_SLOT(11)
    KS_RESERVED_SLOT(12)
    KS_RESERVED_SLOT(13)
    KS_RESERVED_SLOT(14)
    KS_RESERVED_SLOT(15)
    KS_RESERVED_SLOT(16)
    KS_RESERVED_SLOT(17)
    KS_RESERVED_SLOT(18)
    KS_RESERVED_SLOT(19)
    // -> int32: ignored by callers.
    /* 20 */ virtual std::int32_t SendMessage(std::int32_t PatientId, std::int32_t Value, std::int32_t Kind,
                                              KsStrIn Text) = 0;

protected:
    ~IKSCTIClient() = default;
};

}  // namespace ks
