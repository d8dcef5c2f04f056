#pragma once
// A SQLite VFS for tests that fails chosen file operations. It wraps the
// process's default VFS and, once installed, becomes the default itself, so
// every connection the code under test opens goes through it. Until armed it
// only passes calls on.
//
// Armed with an operation kind, a number n and a result code, the n-th
// operation of that kind from then on fails with the code: a write (xWrite,
// xTruncate), a sync (xSync) or a lock taken (xLock, and xShmLock when it locks
// a WAL slot). With `sticky` every later operation of the kind fails as well,
// the way a full disk refuses every write after the first.
namespace ks::testing {

enum class IoOp { Write, Sync, Lock };

class FaultyVfs {
public:
    // Registers the VFS as the default; safe to call more than once.
    static void install();
    // Starts counting operations from zero and fails the n-th of `op` (n >= 1).
    static void arm(IoOp op, int n, int code, bool sticky = false);
    // Stops failing; counting goes on until the next arm or resetCounts.
    static void disarm();
    // Whether the armed fault was hit since the last arm.
    static bool fired();
    // Operations of a kind seen since the last arm or resetCounts.
    static int count(IoOp op);
    static void resetCounts();
};

const char* ioOpName(IoOp op);

}  // namespace ks::testing
