/*
 * Records the first failure of a file write and words it for the user. Take() and Set() store
 * nothing once an error is held, so a writer may call them at each failing step; Message() builds
 * its text from Reason() and At().
 */
#include "rv_base/rv_writeerror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool RV_WriteError::Take(const char* failedCall, const std::string& failedPath)
{
    return Set(errno != 0 ? errno : EIO, failedCall, failedPath);
}

bool RV_WriteError::Set(int failedError, const char* failedCall, const std::string& failedPath)
{
    if (error != 0)
        return false;
    // Zero would read as no failure in IsSet(), so EIO stands in for it.
    error = failedError != 0 ? failedError : EIO;
    call = failedCall ? failedCall : "";
    path = failedPath;
    inPlace = false;
    return false;
}

std::string RV_WriteError::Reason() const
{
    return std::strerror(error != 0 ? error : EIO);
}

std::string RV_WriteError::At(const std::string& omitPath) const
{
    return path.empty() || path == omitPath ? call : call + " of " + path;
}

std::string RV_WriteError::Message(const std::string& file, const char* notWritten) const
{
    if (inPlace)
        return "Saved, but the folder could not be flushed: " + path + " (" + Reason() + ")";
    std::string text = std::string(notWritten) + " " + file + " (" + Reason() + ")";
    if (!call.empty())
        text += "; it failed at " + At();
    return text;
}

bool RV_CloseWrittenStream(FILE* file, const std::string& path, RV_WriteError* error)
{
    bool ok = true;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error->Take("write", path);
        ok = false;
    }
    // Runs after a failed flush too, so the stream is released; Take() then keeps the earlier
    // write error.
    if (std::fclose(file) != 0) {
        error->Take("close", path);
        ok = false;
    }
    return ok;
}
