#pragma once
// The state a running host shares between its interface objects: options, the
// database and its tables, scripts, log, spell codes, the signed-in user, host
// options, the person-facing UI, and the registries of named components and
// services. The interface objects (application, library, privileges ...) hold it
// by shared pointer, so a reference a module keeps never outlives it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/datetime.h"
#include "host/host_db.h"
#include "host/host_options.h"
#include "host/host_store.h"
#include "host/host_ui.h"
#include "host/log_sink.h"
#include "host/script_store.h"
#include "host/spell_code.h"
#include "host/workstation.h"
#include "kestrel/kestrel.h"

namespace ks::host {

class HostCore;
using ExtensionFactory = std::function<ComPtr<IKSExtention>(const std::shared_ptr<HostCore>&)>;
using XmlDocumentFactory = std::function<ComPtr<IKSXMLDocument>(const std::shared_ptr<HostCore>&)>;

// Named factories, looked up without regard to case.
class ExtensionRegistry {
public:
    void add(const std::string& name, ExtensionFactory factory);
    const ExtensionFactory* find(const std::string& name) const;

private:
    std::map<std::string, ExtensionFactory> byName_;  // upper-case name
};

class HostCore : public std::enable_shared_from_this<HostCore> {
public:
    // Opens the database, applies the host schema and signs the options' user in.
    // Throws ks::Error (unknown user, database failure).
    static std::shared_ptr<HostCore> create(HostOptions options, std::shared_ptr<HostUi> ui);
    ~HostCore();

    const HostOptions& options() const { return options_; }
    const Clock& clock() const { return options_.clock ? *options_.clock : systemClock(); }
    HostUi& ui() { return *ui_; }
    HostDb& db() { return *db_; }
    HostStore& store() { return store_; }
    ScriptStore& scripts() { return scripts_; }
    SpellCoder& spellCoder() { return spell_; }
    LogSink& log() { return log_; }
    const Workstation& workstation() const { return workstation_; }
    const UserRecord& user() const { return user_; }
    DateTime loginTime() const { return loginTime_; }
    // Folders as the path record gives them, each ending with '/'.
    const std::string& workFolder() const { return workFolder_; }
    const std::string& programFolder() const { return programFolder_; }

    void writeLog(int level, const std::string& module, const std::string& source, const std::string& text,
                  const std::string& action);

    // Login values of the session, by name without regard to case; empty when unknown.
    std::string loginValue(const std::string& name) const;

    // The library's QueryValue: the reply, or none when the query is unknown.
    std::optional<std::string> queryValue(const std::string& query);

    std::string encrypt(const std::string& key, const std::string& text);

    int option(int no) const;
    void setOption(int no, int value);

    std::string connectionString() const;
    // The read-only replica connection of the options; null without one.
    Connection* replica() const { return replica_.get(); }
    std::string resourceText(const std::string& name) const;

    ExtensionRegistry& components() { return components_; }
    ExtensionRegistry& services() { return services_; }
    void setXmlDocumentFactory(XmlDocumentFactory f) { xmlFactory_ = std::move(f); }
    // Throws ks::Error when no document service is registered.
    ComPtr<IKSXMLDocument> createXmlDocument();

private:
    HostCore(HostOptions options, std::shared_ptr<HostUi> ui);

    HostOptions options_;
    std::shared_ptr<HostUi> ui_;
    std::unique_ptr<HostDb> db_;
    std::unique_ptr<Connection> replica_;
    HostStore store_;
    ScriptStore scripts_;
    SpellCoder spell_;
    std::string workFolder_, programFolder_;
    LogSink log_;
    Workstation workstation_;
    UserRecord user_;
    DateTime loginTime_;
    std::string siteSecret_;
    std::map<int, int> hostOptions_;
    ExtensionRegistry components_, services_;
    XmlDocumentFactory xmlFactory_;
};

}  // namespace ks::host
