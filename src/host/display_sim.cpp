// The simulated customer display "CustomerDisplay" (device_sims.h).
#include <pugixml.hpp>

#include <string>

#include "base/text_codec.h"
#include "host/device_sims.h"
#include "host/object_service.h"
#include "host/sim_device.h"

namespace ks::host {

namespace {

// The name ties this device to its simulator settings, because the same constant is passed to
// registerSimulator below.
constexpr const char* kSimulator = "CustomerDisplay";

// What the person in front of the display reads.
std::string shownText(const std::string& view, const std::string& text) {
    // A text that is not XML, or whose root is not Send, is shown raw behind the view name, e.g.
    // view "A" and text "hello" give "[A] hello".
    pugi::xml_document doc;
    const pugi::xml_node send = doc.load_string(text.c_str()) ? doc.child("Send") : pugi::xml_node();
    if (!send) return "[" + view + "] " + text;
    const std::string command = send.attribute("Command").value();
    std::string shown = "[" + view + "] ";
    // The OnLine and Leave commands show fixed texts and ignore the element's body and its
    // ShowQRCode attribute.
    if (command == "OnLine") return shown + "欢迎光临";
    if (command == "Leave") return shown + "暂停服务";
    // Any other command shows the element's own text, and a nonzero ShowQRCode appends a marker.
    shown += send.child_value();
    if (send.attribute("ShowQRCode").as_int() != 0) shown += " [二维码]";
    return shown;
}

class CustomerDisplay final : public SimulatedDevice<IKSLEDClient> {
public:
    explicit CustomerDisplay(std::shared_ptr<HostCore> core)
        : SimulatedDevice(std::move(core), kSimulator, display_setting::Enabled) {}

    std::int32_t SendText(KsStrIn text) override {
        // The answer is 1 only when the Result setting trims to exactly "1"; anything else, empty
        // included, gives 0. A failure in requireReady or in reading the setting records the
        // error, makes its message the shown text and keeps the answer 0. bad_alloc is rethrown to
        // answer instead. The Send log entry is written on both paths.
        return answer([&] {
            const std::string sent = fromAbi(text);
            std::int32_t result = 0;
            std::string shown;
            try {
                requireReady();
                const std::string r = trim(readSimulatorSetting(core(), display_setting::Result));
                result = r == "1" ? 1 : 0;
                shown = shownText(device(), sent);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                shown = e.what();
                setError(shown);
            }
            log("Send", "view=" + device() + "\r\ntext=" + sent + "\r\nanswer=" + std::to_string(result) +
                            "\r\nshown=" + shown);
            return result;
        });
    }

protected:
    // A device is known only when the Views setting lists it.
    bool knows(const std::string& device) override {
        return settingLists(readSimulatorSetting(core(), display_setting::Views), device);
    }
    // Only the name AppMode (any case) is answered, with the AppMode setting parsed as a base-10
    // integer (strtol gives 0 for non-numeric text). Every other name answers 1, and the value is
    // ignored.
    std::int32_t setting(const std::string& name, const std::string& value) override {
        (void)value;
        if (!equalsIgnoreCase(name, "AppMode")) return 1;
        const std::string mode = trim(readSimulatorSetting(core(), display_setting::AppMode));
        return static_cast<std::int32_t>(std::strtol(mode.c_str(), nullptr, 10));
    }
};

}  // namespace

void registerDisplaySimulator(HostCore& core) {
    namespace ds = display_setting;
    registerSimulator(kSimulator, {ds::Enabled, ds::Views, ds::AppMode, ds::Result});
    // The second function handed over reads the Enabled flag of this simulator's settings.
    registerObjectService(
        core, "IKSLEDClient",
        [](const std::shared_ptr<HostCore>& c) -> IKsUnknown* { return new CustomerDisplay(c); },
        [](HostCore& c) { return simulatorFlag(c, display_setting::Enabled); });
}

}  // namespace ks::host
