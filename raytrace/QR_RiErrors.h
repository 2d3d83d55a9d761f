// QR_RiErrors: the renderer's one message routine, its ring of recent codes in the world, and the
// error-handler requests, which install nothing. Owns the kept fatal message of the render threads.
#pragma once

#include <setjmp.h>

struct QR_World;

// A message's severity, kept in the world's ring beside its code.
enum QR_RiSeverity : int {
    kRiInfo = 0,     // printed as it stands
    kRiWarning = 1,  // "Warning: "
    kRiError = 2,    // "ERROR: "
    kRiSevere = 3    // "SEVERE ERROR: "; the render stops
};

// A message's code, kept in the ring beside its severity: the kind of fault, whatever its severity.
enum QR_RiCode : int {
    kRiFault = 1,         // a request failed or was left out (memory, nesting, a missing shader or light)
    kRiFileOrStream = 2,  // a file not opened or written, and the RIB stream's own messages
    kRiBadRequest = 3,    // a request whose data is missing or unusable (no P, an unknown declaration)
    kRiBadFile = 4,       // a file whose contents do not read
    kRiBadToken = 41,     // a parameter the renderer does not know
    kRiRange = 42         // a value outside its range, clamped or refused
};

// Records code and severity in the world's ring (world may be null), composes the text with the
// prefix of its severity (QR_RiSeverity) and prints it, or for
// a severe message with a host message slot hands it to the render threads' message path. A
// severe message sets fatalError; while that is set, lesser messages are only recorded.
void QR_RiErrorPrint(QR_World* world, int code, int severity, const char* text);
// Records code and severity only.
void QR_RiErrorAbort(QR_World* world, int code, int severity, const char* text);
void QR_RiErrorIgnore(QR_World* world, int code, int severity, const char* text);

// Accept their arguments and do nothing.
void QR_RiErrorHandler(QR_World* world, void (*handler)(int, int, char*));
void QR_RiErrorMode(QR_World* world, char* mode, void (*handler)(int, int, char*));
void QR_RiArchiveRecord(QR_World* world, char* type, char* format, ...);

// Passes a fatal message towards the host (QR_EventLoop.cpp): while a render runs it stops the
// render and reaches the host after the threads end; otherwise it is kept (cut to 1,023
// characters) until the next event loop starts.
void QR_threadErrorCallback(QR_World* world, const char* text);
// Copies the kept message into out (1,024 bytes) and forgets it; false when none is kept.
bool QR_threadErrorTakeMessage(char* out);

// The jump point of sig_ill_handler, saved with sigsetjmp by whoever installs the handler.
extern sigjmp_buf gEnv;
// Illegal-instruction handler: writes "shit!" and a line end to standard output, then jumps
// back to gEnv with the value 0.
void sig_ill_handler(int signal);
