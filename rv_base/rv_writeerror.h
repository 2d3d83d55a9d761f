// RV_WriteError: why a file was not written, taken at the call that failed: that call's errno, its
// name and the path it was given, so a message never reads an errno that a later call changed.
// A writer keeps its first failure: later calls fail because of it. Owns copies of its texts.
#pragma once

#include <cstdio>
#include <string>

struct RV_WriteError {
    // What every output's failure begins with, whatever its format.
    static constexpr const char* kOutputNotWritten = "Output could not be written:";

    int error = 0;     // errno of the failed call; 0 while nothing failed
    std::string call;  // the failed call: "write", "fsync", "close", "rename", "link", "open", "access"
    std::string path;  // what the call was given: a file, a temporary or a folder
    // The new file has its name already: only the sync of its folder after the rename failed, so
    // the older copy is gone and the name is not yet sure to outlast a power cut.
    bool inPlace = false;

    bool IsSet() const { return error != 0; }
    // Takes errno (EIO where the call left none) unless a failure is held already; false, so that
    // a writer may return it.
    bool Take(const char* failedCall, const std::string& failedPath);
    // The same with a known error.
    bool Set(int failedError, const char* failedCall, const std::string& failedPath);
    void Clear() { *this = RV_WriteError(); }
    // The error's text: "Input/output error".
    std::string Reason() const;
    // The call and what it was given: "write of /x/.a.velmora-tmp-1a2b3c", the path left out when
    // it is omitPath.
    std::string At(const std::string& omitPath = std::string()) const;
    // The whole message for file, the one wording of every writer: "<notWritten> <file> (<reason>);
    // it failed at <call> of <path>" (the path the call was made on, the file's own too), or
    // "Saved, but the folder could not be flushed: <folder> (<reason>)" when inPlace.
    std::string Message(const std::string& file,
                        const char* notWritten = "The file could not be written:") const;
};

// Ends a stream a writer filled, written to path: the bytes still in its buffer go out first, and
// a failure there (or one the stream kept from an earlier write) is told as the write it is, so
// that a failed close is told as close only when the close itself failed. The stream is closed in
// every case. False with *error holding the first failure (one already held stays).
bool RV_CloseWrittenStream(FILE* file, const std::string& path, RV_WriteError* error);
