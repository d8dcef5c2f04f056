#pragma once
// How a host is set up: product, versions, database, folders, the signed-in user
// and the site secret. The command line and tests fill it; defaults suit a
// headless run on the build tree.
#include <cstdint>
#include <string>

#include "base/datetime.h"

namespace ks::host {

inline constexpr double kDefaultHostVersion = 2.0;
inline constexpr double kLibraryVersion = 3.0;

struct HostOptions {
    std::string productName = "Kestrel";  // IKsApplication::GetName
    double hostVersion = kDefaultHostVersion;
    std::string title = "Kestrel";        // system title, caption of messages
    std::string databasePath;             // required; created when missing
    std::string scriptFolder;             // numbered scripts; empty: defaultScriptFolder()
    std::string resourceFolder;           // named resource texts; empty: none
    std::string workFolder;               // empty: the current directory
    std::string programFolder;            // empty: the folder of the running program
    std::string userCode = "admin";       // the signed-in user (KsUser.UserCode)
    // A proxy sign-in: the user works on behalf of this employee (login values
    // ProxyLogin "1", ProxyEmpNo, ProxyEmpName). Empty number: none.
    std::string proxyEmpNo;
    std::string proxyEmpName;
    // The secret under which EncryptText hashes. Empty: read from secretFile, which
    // is created with a random secret on first use (default: outside the
    // database's folder, see defaultSecretFile in host/crypto.h).
    std::string siteSecret;
    std::string secretFile;
    std::string dictionaryFolder = "/usr/share/rime-data";
    int commandTimeout = 30;              // ".TimeOut", seconds
    bool debugMode = false;
    int displayMode = 2;                  // 2: screens are independent windows
    // Window handles (toolkit form ids) of the desktop's main window and of the
    // container embedded screens go to; 0 when the host has no windows.
    std::intptr_t mainWindowHandle = 0;
    std::intptr_t containerHandle = 0;
    int connectionMode = 0;               // 1: the module shares the host's connection
    // The read replica the library offers for statements marked "--UseSlave",
    // opened read-only; empty: none. It may name the database file itself.
    std::string replicaDatabasePath;
    double libraryVersion = kLibraryVersion;
    std::string workstationName;          // empty: detected
    std::string workstationIp;
    std::string workstationMac;
    int workstationId = 1;                // login value "HostId"
    const Clock* clock = nullptr;         // null: the system clock
};

// The file the site secret is kept in: secretFile, or the database's key file
// outside its folder (defaultSecretFile in host/crypto.h).
std::string secretFilePath(const HostOptions& options);
// The site secret of a host set up so: siteSecret when set, otherwise read from
// secretFilePath (created with a random secret when missing; a key file an older
// version kept beside the database is moved there first, loadDatabaseSecret).
std::string siteSecretFor(const HostOptions& options);

// The numbered-script folder: $KESTREL_SCRIPTS when set, else share/kestrel/
// scripts beside the running executable's bin folder (installed trees and the
// build tree are laid out alike), never a path of the source tree.
std::string defaultScriptFolder();

}  // namespace ks::host
