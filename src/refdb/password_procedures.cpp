/*
 * Implements Customer_Password_Attempt on the VBUPwdLock table, one row per account id holding the
 * count of wrong passwords, the time of the first one and the end of a lock. passwordAttempt reads
 * the database server's clock, makes sure the row exists, and reads it with db::forUpdate's
 * suffix. It then answers Locked and either clears the count or adds a failure, setting
 * LockedUntil once the count reaches kPasswordAttempts. Every time comes from getdate(), so all
 * desks are measured against one clock.
 */
#include "refdb/password_procedures.h"

#include <optional>

#include "base/datetime.h"
#include "base/error.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/procedure.h"
#include "db/row_set.h"

namespace ks::refdb {

namespace {

// The lock length and the counting window are the same span: 10 minutes gives 600000 ms.
constexpr std::int64_t kWindowMs = std::int64_t{kPasswordLockMinutes} * 60 * 1000;

// A DATETIME column: text on SQLite, a timestamp on a server.
std::optional<DateTime> timeOf(const Value& v) {
    if (v.isNull()) return std::nullopt;
    if (v.kind() == Value::Kind::DateTime) return v.asDateTime();
    DateTime t;
    // Text that does not parse counts as no time, so a bad FirstFailed restarts the count below
    // and a bad LockedUntil counts as unlocked.
    if (!DateTime::tryParse(v.asString(), t)) return std::nullopt;
    return t;
}

void passwordAttempt(ProcedureCall& call) {
    Connection& c = call.connection();
    const long long account = call.intArg("VBU01");
    const long long passed = call.intArg("Passed");
    // Any other value is refused before anything is read or written.
    if (passed < -1 || passed > 1) throw Error("参数 @Passed 只能是 -1、0 或 1。");
    const std::optional<DateTime> serverNow = timeOf(c.scalar("SELECT getdate()"));
    if (!serverNow) throw Error("无法取得数据库服务器时间。");
    const DateTime now = *serverNow;

    // A query (-1) inserts nothing, so asking about an unknown id leaves no row behind.
    if (passed >= 0)  // the row exists and is locked for the rest of the call
        c.exec("INSERT INTO VBUPwdLock (VBU01, Failures) VALUES (?, 0) ON CONFLICT (VBU01) DO NOTHING",
               {Value(account)});
    const RowSet rows =
        c.select(std::string("SELECT Failures, FirstFailed, LockedUntil FROM VBUPwdLock WHERE VBU01 = ?") +
                     db::forUpdate(c),
                 {Value(account)});
    long long failures = 0;
    std::optional<DateTime> first, lockedUntil;
    // No row, which only a query can meet, reads as zero failures and no lock.
    if (!rows.rows.empty()) {
        const auto& r = rows.rows[0];
        failures = r[0].isNull() ? 0 : r[0].asInt();
        first = timeOf(r[1]);
        lockedUntil = timeOf(r[2]);
    }
    // The lock ends exactly at LockedUntil: when now equals LockedUntil the id is already free.
    const bool locked = lockedUntil && now < *lockedUntil;
    call.setOutput("Locked", Value(locked ? 1 : 0));
    if (locked || passed < 0) return;

    if (passed == 1) {
        c.exec("UPDATE VBUPwdLock SET Failures = 0, FirstFailed = NULL, LockedUntil = NULL WHERE VBU01 = ?",
               {Value(account)});
        return;
    }
    // A wrong password starts a new count when the last lock has run out or the
    // first wrong one is older than the window.
    if (lockedUntil || !first || now.ms() - first->ms() >= kWindowMs || failures <= 0) {
        failures = 0;
        first = now;
    }
    ++failures;
    Value until;
    // The fifth failure sets LockedUntil to now plus ten minutes; a lower count writes null, which
    // also clears an expired lock.
    if (failures >= kPasswordAttempts) {
        until = Value(now.addMs(kWindowMs).toDateTimeText());
        call.setOutput("Locked", Value(1));
    }
    c.exec("UPDATE VBUPwdLock SET Failures = ?, FirstFailed = ?, LockedUntil = ? WHERE VBU01 = ?",
           {Value(failures), Value(first->toDateTimeText()), until, Value(account)});
}

}  // namespace

void registerPasswordProcedures() {
    ProcedureRegistry::instance().add("Customer_Password_Attempt", passwordAttempt);
}

}  // namespace ks::refdb
