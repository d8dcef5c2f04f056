/*
 * Wraps the process's default SQLite VFS so each file opened through it is a wrapper whose methods
 * forward to the real file. Writes, truncates, syncs, locks and WAL shared-memory lock requests
 * first pass through hit(), which counts them per kind in process-wide atomic state and returns
 * the armed code on the chosen occurrence. xOpen puts the real file's state directly after the
 * wrapper, in the one block SQLite allocates with the size install declared. It then gives the
 * wrapper a method table of the same version as the real file's. arm changes the fault only while
 * it is disarmed, so hit never sees a half-set fault.
 */
#include "support/faulty_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace ks::testing {
namespace {

// counts is indexed by the IoOp value, one slot per kind; fired stays true until the next arm.
struct State {
    std::atomic<int> counts[3] = {0, 0, 0};
    std::atomic<bool> armed{false};
    std::atomic<bool> sticky{false};
    std::atomic<bool> fired{false};
    std::atomic<int> op{0};
    std::atomic<int> nth{0};
    std::atomic<int> code{SQLITE_IOERR};
};

// A function-local static, so the state exists on first use whatever the order of static
// initialisation.
State& state() {
    static State s;
    return s;
}

// Counts one operation of a kind; the code to fail it with, or SQLITE_OK.
int hit(IoOp op) {
    State& s = state();
    const int index = static_cast<int>(op);
    // The count rises whether or not a fault is armed, so count() reports every operation since
    // the last arm or resetCounts.
    const int seen = ++s.counts[index];
    if (!s.armed || s.op != index) return SQLITE_OK;
    // With nth 3 and not sticky, only the third operation fails and the fourth passes again; with
    // sticky, the third and every later one fail.
    if (seen == s.nth || (s.sticky && seen > s.nth)) {
        s.fired = true;
        return s.code;
    }
    return SQLITE_OK;
}

// Resolved once, on first use. install calls this before it registers the wrapper as default, so
// the captured VFS is the earlier default and not the wrapper itself.
sqlite3_vfs* base() {
    static sqlite3_vfs* b = [] {
        sqlite3_vfs* v = sqlite3_vfs_find(nullptr);
        if (!v) throw std::runtime_error("no default SQLite VFS");
        return v;
    }();
    return b;
}

// The file as SQLite sees it, the real file's state following in the same block.
struct File {
    // Must stay the first member, so the sqlite3_file pointer SQLite passes in can be cast to
    // File.
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int xClose(sqlite3_file* f) {
    sqlite3_file* r = real(f);
    // A real file whose open never set pMethods has nothing to close.
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    // A plain SQLITE_IOERR becomes the extended code for this call; any other armed code is
    // returned unchanged and the real write is skipped.
    if (int rc = hit(IoOp::Write)) return rc == SQLITE_IOERR ? SQLITE_IOERR_WRITE : rc;
    return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    // Truncation counts as a write operation.
    if (int rc = hit(IoOp::Write)) return rc == SQLITE_IOERR ? SQLITE_IOERR_TRUNCATE : rc;
    return real(f)->pMethods->xTruncate(real(f), size);
}
int xSync(sqlite3_file* f, int flags) {
    if (int rc = hit(IoOp::Sync)) return rc == SQLITE_IOERR ? SQLITE_IOERR_FSYNC : rc;
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int level) {
    if (int rc = hit(IoOp::Lock)) return rc == SQLITE_IOERR ? SQLITE_IOERR_LOCK : rc;
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    // Only requests that take a lock are counted; unlocking always passes through.
    if (flags & SQLITE_SHM_LOCK) {
        if (int rc = hit(IoOp::Lock)) return rc == SQLITE_IOERR ? SQLITE_IOERR_SHMLOCK : rc;
    }
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return real(f)->pMethods->xUnfetch(real(f), offset, p); }

// The methods of a wrapped file: as many versions as the real file offers.
sqlite3_io_methods methodsFor(int version) {
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = xClose;
    m.xRead = xRead;
    m.xWrite = xWrite;
    m.xTruncate = xTruncate;
    m.xSync = xSync;
    m.xFileSize = xFileSize;
    m.xLock = xLock;
    m.xUnlock = xUnlock;
    m.xCheckReservedLock = xCheckReservedLock;
    m.xFileControl = xFileControl;
    m.xSectorSize = xSectorSize;
    m.xDeviceCharacteristics = xDeviceCharacteristics;
    // Version 2 adds the shared-memory entries and version 3 the memory-mapped fetch entries;
    // entries a version lacks stay null.
    if (version >= 2) {
        m.xShmMap = xShmMap;
        m.xShmLock = xShmLock;
        m.xShmBarrier = xShmBarrier;
        m.xShmUnmap = xShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = xFetch;
        m.xUnfetch = xUnfetch;
    }
    return m;
}

const sqlite3_io_methods* methods(int version) {
    // Built once and static, because every open wrapper keeps pointing at its table.
    static const sqlite3_io_methods v1 = methodsFor(1), v2 = methodsFor(2), v3 = methodsFor(3);
    // A version of 0 or 1 gets the version-1 table, and any version above 3 gets the version-3
    // table.
    return version >= 3 ? &v3 : version == 2 ? &v2 : &v1;
}

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    // file + 1 is the first byte past the File struct, inside the extra szOsFile bytes install
    // asked SQLite to allocate.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // Zeroed so pMethods stays null when the real open fails without setting it.
    std::memset(file->real, 0, static_cast<std::size_t>(base()->szOsFile));
    const int rc = base()->xOpen(base(), name, file->real, flags, outFlags);
    // SQLite calls xClose only when pMethods is set.
    file->base.pMethods = file->real->pMethods ? methods(file->real->pMethods->iVersion) : nullptr;
    return rc;
}
// Every call below is forwarded unchanged to the base VFS.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return base()->xDelete(base(), name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return base()->xAccess(base(), name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return base()->xFullPathname(base(), name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return base()->xDlOpen(base(), name); }
void xDlError(sqlite3_vfs*, int size, char* out) { base()->xDlError(base(), size, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return base()->xDlSym(base(), handle, symbol); }
void xDlClose(sqlite3_vfs*, void* handle) { base()->xDlClose(base(), handle); }
int xRandomness(sqlite3_vfs*, int size, char* out) { return base()->xRandomness(base(), size, out); }
int xSleep(sqlite3_vfs*, int micro) { return base()->xSleep(base(), micro); }
int xCurrentTime(sqlite3_vfs*, double* out) { return base()->xCurrentTime(base(), out); }
int xGetLastError(sqlite3_vfs*, int size, char* out) { return base()->xGetLastError(base(), size, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return base()->xCurrentTimeInt64(base(), out); }

}  // namespace

// The static initialiser runs the registration once. If it throws, the next call runs it again,
// because a throwing initialiser leaves the static uninitialised.
void FaultyVfs::install() {
    static const bool installed = [] {
        static sqlite3_vfs vfs{};
        // Version 2 declares xCurrentTimeInt64 but none of the version-3 system-call entries.
        vfs.iVersion = 2;
        // Room for the wrapper followed by the real file's state, which xOpen relies on.
        vfs.szOsFile = static_cast<int>(sizeof(File)) + base()->szOsFile;
        vfs.mxPathname = base()->mxPathname;
        vfs.zName = "ks-faulty";
        vfs.xOpen = xOpen;
        vfs.xDelete = xDelete;
        vfs.xAccess = xAccess;
        vfs.xFullPathname = xFullPathname;
        vfs.xDlOpen = xDlOpen;
        vfs.xDlError = xDlError;
        vfs.xDlSym = xDlSym;
        vfs.xDlClose = xDlClose;
        vfs.xRandomness = xRandomness;
        vfs.xSleep = xSleep;
        vfs.xCurrentTime = xCurrentTime;
        vfs.xGetLastError = xGetLastError;
        // Left null when the base VFS does not offer the 64-bit clock.
        vfs.xCurrentTimeInt64 = base()->iVersion >= 2 && base()->xCurrentTimeInt64 ? xCurrentTimeInt64 : nullptr;
        // The second argument 1 makes this VFS the default for connections opened afterwards.
        if (sqlite3_vfs_register(&vfs, 1) != SQLITE_OK) throw std::runtime_error("cannot register the test VFS");
        return true;
    }();
    (void)installed;
}

void FaultyVfs::arm(IoOp op, int n, int code, bool sticky) {
    State& s = state();
    // Disarmed first, so a concurrent hit never matches against a mix of old and new settings.
    s.armed = false;
    resetCounts();
    s.fired = false;
    s.op = static_cast<int>(op);
    s.nth = n;
    s.code = code;
    s.sticky = sticky;
    s.armed = true;
}

// Counts and fired are kept, so a test can still inspect them after disarming.
void FaultyVfs::disarm() { state().armed = false; }
bool FaultyVfs::fired() { return state().fired; }
int FaultyVfs::count(IoOp op) { return state().counts[static_cast<int>(op)]; }
void FaultyVfs::resetCounts() {
    for (auto& c : state().counts) c = 0;
}

// Any value outside the three enumerators gets "?".
const char* ioOpName(IoOp op) {
    switch (op) {
    case IoOp::Write: return "write";
    case IoOp::Sync: return "sync";
    case IoOp::Lock: return "lock";
    }
    return "?";
}

}  // namespace ks::testing
