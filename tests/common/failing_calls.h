// FailingCalls: this test program's rename, fsync, link or linkat, fchown and fchmod (the C
// library's, interposed in failing_calls.cpp) made to fail with an error on their n-th call, or to
// end the process there as a kill would; every other call goes through. Counts the calls of each
// since the last Arm. Writes are counted on the streams fopen opens for writing a file whose path
// holds a given text, or (through "/proc/self/fd/<n>") a descriptor of such a file (those streams
// then write through failing_calls.cpp), as a failing disk fails a buffer's write,
// and on the descriptors whose file's path (an unnamed file's: its folder's) holds it (write and
// writev); closes of those likewise, a failing close closing the descriptor still, as a network
// file system's does.
#pragma once

namespace testtools {

enum class FailingCall { kRename, kFsync, kWrite, kLink, kClose, kFchown, kFchmod };

// The n-th call (from 1) of which after this one fails with error, or ends the process with
// _exit(kKilledStatus) when error is 0; n of 0 fails none. The other kind is reset to fail none.
void ArmFailingCall(FailingCall which, int n, int error);
// ArmFailingCall for the writes of streams fopen opens for writing from now on, to paths holding
// nameWithin (kWrite counts only those).
void ArmFailingWrite(const char* nameWithin, int n, int error);
// ArmFailingWrite, but the failing write of a stream tells the stream every byte went while it
// marks the stream failed (errno set): a flush whose failure the C library keeps only in the
// stream's error flag, with the print that made it reporting success.
void ArmQuietlyFailingWrite(const char* nameWithin, int n, int error);
// The same for the closes of descriptors and streams of such files.
void ArmFailingClose(const char* nameWithin, int n, int error);
// Calls of which since the last ArmFailingCall.
int CountedCalls(FailingCall which);
// No call fails any more.
void DisarmFailingCalls();

constexpr int kKilledStatus = 77;

}  // namespace testtools
