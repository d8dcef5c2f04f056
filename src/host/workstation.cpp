/*
 * Fills Workstation from the host name, the first non-loopback IPv4 interface listed by
 * getifaddrs, and that interface's hardware address read from sysfs.
 */
#include "host/workstation.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fstream>

#include "base/text_codec.h"

namespace ks::host {

Workstation detectWorkstation() {
    Workstation w;
    char name[256] = {};
    // The zeroed buffer and the size minus one keep the name terminated even when it is truncated.
    if (::gethostname(name, sizeof name - 1) == 0) w.name = name;
    w.ip = "127.0.0.1";
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            // Skips entries with no address, non-IPv4 families and loopback interfaces.
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
            char buf[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            // On a conversion failure the loop tries the next interface.
            if (!::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) continue;
            w.ip = buf;
            std::ifstream mac(std::string("/sys/class/net/") + a->ifa_name + "/address");
            std::string text;
            if (mac >> text) {
                for (char& c : text)
                    if (c == ':') c = '-';
                w.mac = toUpperAscii(text);
            }
            // Stops at the first usable interface, whether or not its address file could be read.
            break;
        }
        ::freeifaddrs(list);
    }
    return w;
}

}  // namespace ks::host
