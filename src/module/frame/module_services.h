#pragma once
// The module's shared services subscribe to the application object's events here,
// in the order they must be created on the start event (and freed on release).
namespace ksc {

class TKsApplication;

void InstallModuleServices(TKsApplication& app);

}  // namespace ksc
