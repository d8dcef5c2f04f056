#pragma once
// The host's card writer as the card stock dialogs use it: the reader profile
// "VBU_Card" in the build state; reading a card's identity, writing one, and
// the fixed message when the device cannot be used.
#include <string>

#include "kestrel/devices.h"
#include "kestrel/unknown.h"

namespace ksc {

class TCardWriter {
public:
    // Selects "VBU_Card" and ".State=Build"; a reader the host does not offer
    // fails with "访问<读卡器>失败.".
    TCardWriter();

    // The device can be used now.
    bool Ready();
    // Fails with "访问人机设备（读卡器）失败，请联系管理员确认。\r\n消息:" and the
    // device's last error when it cannot be used.
    void RequireReady();
    // Reads one card (".State=Build", with ".AppMode=8" when asked): the
    // identity read, trimmed; empty when no card was read. An identity with
    // control characters is refused.
    std::string ReadCardId(bool appMode);
    // Writes the identity to the card; answers whether the writer wrote it.
    bool Write(const std::string& cardId);
    std::string LastError();

private:
    ks::ComPtr<ks::IKSIDCard> reader_;
};

// The host's MD5 digest of a text (".MD5 " query).
std::string HostDigest(const std::string& text);

}  // namespace ksc
