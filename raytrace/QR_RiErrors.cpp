/*
 * Composes renderer messages and keeps their codes in a ring in the world. Printing and aborting
 * both record first, so a code is kept even when its text is not shown. A severe message raises
 * fatalError, which silences the printing of lesser ones from then on.
 */
#include "raytrace/QR_RiErrors.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

sigjmp_buf gEnv;

namespace {

constexpr size_t kMessageSize = 1024;

// An index outside the ring restarts at 0, and the slot after the last is 0 again, so the oldest
// entry is overwritten.
void Record(QR_World* world, int code, int severity)
{
    QR_platform_setWorldPtr(world);
    int slot = world->errorRingNext;
    if (slot < 0 || slot >= QR_MESSAGE_RING_SIZE) {
        slot = 0;
    }
    world->errorCodes[slot] = code;
    world->errorSeverities[slot] = severity;
    world->errorRingNext = slot + 1 == QR_MESSAGE_RING_SIZE ? 0 : slot + 1;
}

}  // namespace

void QR_RiErrorPrint(QR_World* world, int code, int severity, const char* text)
{
    if (world != nullptr) {
        Record(world, code, severity);
    }
    const char* body = text != nullptr ? text : "";
    // Longer text is cut to 1,023 characters, which can drop the closing line end.
    char composed[kMessageSize];
    switch (severity) {
        case kRiWarning:
            snprintf(composed, sizeof composed, "Warning: %s\n", body);
            break;
        case kRiError:
            snprintf(composed, sizeof composed, "ERROR: %s\n", body);
            break;
        case kRiSevere:
            snprintf(composed, sizeof composed, "SEVERE ERROR: %s\nThe process will now terminate.\n", body);
            break;
        default:
            snprintf(composed, sizeof composed, "%s\n", body);
            break;
    }
    // Tested before fatalError, so a second severe message is still delivered.
    if (severity == kRiSevere) {
        if (world != nullptr && world->host.message != nullptr) {
            QR_threadErrorCallback(world, composed);
        } else {
            QR_platform_print(composed);
        }
        if (world != nullptr) {
            world->fatalError = true;
        }
        return;
    }
    if (world != nullptr && world->fatalError) {
        return;
    }
    QR_platform_print(composed);
}

void QR_RiErrorAbort(QR_World* world, int code, int severity, const char*)
{
    if (world != nullptr) {
        Record(world, code, severity);
    }
}

void QR_RiErrorIgnore(QR_World*, int, int, const char*) {}

void QR_RiErrorHandler(QR_World*, void (*)(int, int, char*)) {}

void QR_RiErrorMode(QR_World*, char*, void (*)(int, int, char*)) {}

void QR_RiArchiveRecord(QR_World*, char*, char*, ...) {}

void sig_ill_handler(int)
{
    static const char kText[] = "shit!\n";
    // write(), not stdio: only async-signal-safe calls in a handler.
    ssize_t written = write(STDOUT_FILENO, kText, sizeof kText - 1);
    (void)written;
    // sigsetjmp returns 1 for a jump value of 0, so the code there can tell this return from its
    // first pass.
    siglongjmp(gEnv, 0);
}
