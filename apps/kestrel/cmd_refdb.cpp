// The reference database's subcommands:
//
// kestrel init --db FILE|postgresql://... [--demo N] [--seed S] [--today YYYY-MM-DD]
//   Creates FILE (which must not exist yet), or fills an empty PostgreSQL
//   database (one that holds any table is refused; the password comes from
//   libpq's password file or PGPASSWORD), with the host's tables, the member
//   schema, the code tables and the named queries, and with --demo N that many
//   demo patients with their accounts, cards and ledgers (--seed and --today
//   make the data reproducible; the default day is today). Prints one line:
//     created=FILE schema=V patients=P accounts=A cards=C bills=B consumption=K
//   then the sign-ins it made, the administrator and the front-desk user, with
//   their random initial passwords (shown only this once):
//     user=admin password=PW
//     user=desk password=PW
//
// kestrel check --db FILE|postgresql://...
//   Runs the ledger and schema check on FILE without changing it and prints one
//   line per violation, "TABLE KEY: what is wrong". Exits 0 only when there is
//   none, 1 when there are violations or the file cannot be checked. The ledger
//   digests are verified under the site secret (KESTREL_SITE_SECRET or the
//   database's secret file); without one the check says they were not verified.
//
// A database that "kestrel exec" creates for its run gets the member schema too,
// and the reference database's procedures and engine extensions are registered
// for every run, as a database server loads them.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>

#include "base/error.h"
#include "base/text_codec.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "host/host_db.h"
#include "host/host_options.h"
#include "host/host_store.h"
#include "host/spell_code.h"
#include "refdb/check.h"
#include "refdb/database.h"
#include "refdb/ledger_seal.h"
#include "refdb/schema.h"
#include "subcommand.h"

namespace {

using ks::app::Args;

// Spell codes from the host's input-method dictionaries; without them the
// demo keeps its own pinyin initials.
ks::refdb::SpellCodeFn hostSpellCodes() {
    ks::host::HostOptions defaults;
    auto coder = std::make_shared<ks::host::SpellCoder>(defaults.dictionaryFolder);
    try {
        coder->code(u"王", 1);
        coder->code(u"王", 2);
    } catch (const ks::Error&) {
        return {};
    }
    return [coder](std::string_view text, int kind) {
        return ks::utf16ToUtf8(coder->code(ks::utf8ToUtf16(text), kind));
    };
}

// The host set-up that opens `path`: its site secret comes from the
// environment variable KESTREL_SITE_SECRET or the secret file.
ks::host::HostOptions hostOptionsFor(const std::string& path) {
    ks::host::HostOptions o;
    o.databasePath = path;
    if (const char* secret = std::getenv("KESTREL_SITE_SECRET"); secret && *secret) o.siteSecret = secret;
    return o;
}

int runInit(const std::vector<std::string>& argv, std::ostream& out, std::ostream&) {
    const Args args(argv, {"db", "demo", "seed", "today"});
    if (!args.value("db") || !args.positional().empty())
        throw ks::Error("用法: kestrel init --db FILE [--demo N] [--seed S] [--today YYYY-MM-DD]");
    const std::string path = *args.value("db");
    const bool server = ks::engineOf(path) == ks::Engine::PostgreSQL;
    if (server) {
        // A server database is made empty by its administrator; init fills it
        // and never touches one that holds tables already.
        ks::Connection existing(path);
        existing.open();
        const std::vector<std::string> tables = ks::db::tableNames(existing);
        if (!tables.empty()) {
            std::string names;
            for (std::size_t i = 0; i < tables.size() && i < 5; ++i) names += (i ? ", " : "") + tables[i];
            if (tables.size() > 5) names += ", ...";
            throw ks::Error("数据库不是空的 (已有数据表 " + names + "): kestrel init 只在空数据库中建立会员数据库。");
        }
    } else if (std::filesystem::exists(path)) {
        throw ks::Error("数据库文件已存在: " + path);
    }

    ks::refdb::CreateOptions options;
    if (auto n = args.value("demo")) {
        options.demoPatients = Args::toInt(*n, "--demo");
        if (options.demoPatients < 0) throw ks::Error("--demo 不能为负数: " + *n);
    }
    if (auto s = args.value("seed")) options.demo.seed = static_cast<std::uint64_t>(Args::toInt(*s, "--seed"));
    if (auto t = args.value("today")) options.demo.today = ks::DateTime::parse(*t).date();
    if (options.demoPatients > 0) options.demo.spellCode = hostSpellCodes();
    // The ledger is sealed under the site secret the host will use with this file.
    ks::refdb::setLedgerSecret(ks::host::siteSecretFor(hostOptionsFor(path)));

    ks::refdb::createDatabase(path, options);
    std::vector<std::pair<std::string, std::string>> users;
    {
        // The host's own tables (sign-ins, parameters) live beside the member
        // tables, in the file or the server database.
        ks::host::HostDb db(path);
        ks::host::HostStore store(db);
        store.applySchema();
        users = store.createInitialUsers();
    }
    ks::Connection conn(server ? path : ks::refdb::connectionStringFor(path));
    conn.open();
    auto count = [&](const char* table) { return conn.scalar(std::string("SELECT COUNT(*) FROM ") + table).asInt(); };
    out << "created=" << path << " schema=" << ks::refdb::schemaVersion(conn) << " patients=" << count("VAA1")
        << " accounts=" << count("VBU1") << " cards=" << count("VCB1") << " bills=" << count("VBL1")
        << " consumption=" << count("VCA1") << "\n";
    // The initial passwords, shown this once: only their hashes are stored.
    for (const auto& [user, password] : users) out << "user=" << user << " password=" << password << "\n";
    return 0;
}

int runCheck(const std::vector<std::string>& argv, std::ostream& out, std::ostream&) {
    const Args args(argv, {"db"});
    if (!args.value("db") || !args.positional().empty()) throw ks::Error("用法: kestrel check --db FILE");
    // The check reads the secret but never creates one: without it the digests go unverified (and say so).
    const ks::host::HostOptions host = hostOptionsFor(*args.value("db"));
    if (!host.siteSecret.empty() || std::filesystem::exists(ks::host::secretFilePath(host)) ||
        std::filesystem::exists(host.databasePath + ".key"))  // kept beside the database by older versions
        ks::refdb::setLedgerSecret(ks::host::siteSecretFor(host));
    const std::vector<ks::refdb::Violation> found = ks::refdb::checkDatabase(*args.value("db"));
    for (const auto& v : found) out << v.line() << "\n";
    return found.empty() ? 0 : 1;
}

const ks::app::SubcommandRegistrar initCommand{
    {"init", "create a database with the member schema and, with --demo N, demo data", runInit}};
const ks::app::SubcommandRegistrar checkCommand{{"check", "ledger and schema check of a database", runCheck}};

// Fresh databases of "kestrel exec" get the member schema; the procedures are
// there for every connection of the process.
const bool setUp = [] {
    ks::app::freshDatabaseHook() = [](const std::string& path) { ks::refdb::createDatabase(path); };
    ks::app::databaseCheckHook() = [](const std::string& path) {
        // A file that is not there is the host's to report (or create).
        if (ks::engineOf(path) == ks::Engine::SQLite && !std::filesystem::exists(path)) return;
        ks::Connection conn(ks::engineOf(path) == ks::Engine::PostgreSQL ? path
                                                                           : ks::refdb::connectionStringFor(path));
        conn.open();
        const int version = ks::refdb::schemaVersion(conn);
        const int latest = ks::refdb::latestSchemaVersion();
        if (version > latest)
            throw ks::Error("数据库的结构版本为 " + std::to_string(version) + ", 比本程序所知的版本 " +
                            std::to_string(latest) + " 新: 请使用新版本的程序。");
    };
    ks::app::siteSecretHook() = [](std::function<std::string()> load) { ks::refdb::setLedgerSecretSource(std::move(load)); };
    ks::refdb::registerDatabaseCode();
    return true;
}();

}  // namespace
