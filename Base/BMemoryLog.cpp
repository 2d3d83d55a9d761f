/*
 * Writes formatted entries to a log file opened on demand: MEM_MemoryLogMessage checks the switch,
 * lets OpenLog open the file if needed, then writes. The path must be set and logging switched on
 * first; an entry made earlier is dropped.
 */
#include "Base/BMemoryLog.h"

#include <cstdio>
#include <string>

namespace {

bool sLogMem = false;
FILE* sDebugMemLogFile = nullptr;
std::string sDebugMemLogFilePath;

const char kSeparator[] = "--------------------------------------------\n";

bool OpenLog()
{
    if (sDebugMemLogFile != nullptr)
        return true;
    if (sDebugMemLogFilePath.empty())
        return false;
    sDebugMemLogFile = std::fopen(sDebugMemLogFilePath.c_str(), "w");
    if (sDebugMemLogFile == nullptr)
        return false;
    // The handle is already set here, so the nested OpenLog call made by this entry returns at
    // once instead of recursing.
    MEM_MemoryLogMessage("On Log Open...", true);
    return true;
}

}  // namespace

void MEM_SetLogMemoryPath(const char* path)
{
    // A null path becomes empty, which OpenLog treats as no log.
    sDebugMemLogFilePath = path != nullptr ? path : "";
}

void MEM_LogMemory(bool on)
{
    sLogMem = on;
}

bool MEM_LoggingMemory()
{
    return sLogMem;
}

unsigned long MEM_getAvailableMemory(unsigned long* out)
{
    if (out != nullptr && *out != 0)
        *out = 1410065407UL;
    return 1215752191UL;
}

void MEM_MemoryLogMessage(const char* message, bool withMemory)
{
    if (!sLogMem || !OpenLog())
        return;
    if (message != nullptr)
        std::fprintf(sDebugMemLogFile, "%s%s\n", kSeparator, message);
    if (withMemory) {
        unsigned long physical = 0;
        // 1,215,752,191 / 1,048,576 prints as 1159.43.
        const float virtualMeg = static_cast<float>(MEM_getAvailableMemory(&physical)) / 1048576.0f;
        // With a message the separator has already been written.
        if (message == nullptr)
            std::fputs(kSeparator, sDebugMemLogFile);
        std::fprintf(sDebugMemLogFile, "      physical mem avail.....%.2f meg\n",
                     static_cast<double>(static_cast<float>(physical) / 1048576.0f));
        std::fprintf(sDebugMemLogFile, "      virtual  mem avail.....%.2f meg\n",
                     static_cast<double>(virtualMeg));
        std::fprintf(sDebugMemLogFile, "%s\n", kSeparator);
    }
    std::fflush(sDebugMemLogFile);
}

void MEM_OpenLogFile()
{
    if (sLogMem)
        OpenLog();
}
