#pragma once
// The workstation's name, IPv4 address and network card address.
#include <string>

namespace ks::host {

struct Workstation {
    std::string name;
    std::string ip;   // first non-loopback IPv4 address; "127.0.0.1" when none
    std::string mac;  // "AA-BB-CC-DD-EE-FF" of that interface; empty when unknown
};

Workstation detectWorkstation();

}  // namespace ks::host
