#pragma once
// The module's entry: what the exported CreateInstance and ReleaseInstance do.
#include <cstdint>

#include "kestrel/interfaces.h"

namespace ksc {

// The module's name, number and the host product it belongs to.
inline constexpr const char* kModuleName = "KS.Customer";
inline constexpr int kModuleNumber = 116;
inline constexpr const char* kHostProductName = "Kestrel";

// Gives the host to the application object (creating it when the library was
// released and is used again), creates the package, registers the commands and
// stores the package's IKSExtention in *result (releasing what it held).
ks::KsResult CreateModuleInstance(ks::IKSExtention** result, ks::IKsApplication* host);
// Destroys the application object; answers 0.
std::int32_t ReleaseModuleInstance();

}  // namespace ksc
