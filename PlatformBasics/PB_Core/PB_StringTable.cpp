#include "PlatformBasics/PB_Core/PB_StringTable.h"

#include <cstring>

namespace {

PB_StringTableProc gProvider = nullptr;
short gLastStatus = 0;

// A string-table entry holds at most 255 characters.
const int kEntrySize = 256;

}  // namespace

PB_StringTableProc PB_SetStringTableProc(PB_StringTableProc proc)
{
    PB_StringTableProc previous = gProvider;
    gProvider = proc;
    return previous;
}

void GetIndStringAsCString(void* out, int list, int index)
{
    char entry[kEntrySize];
    entry[0] = '\0';
    if (!out || !gProvider || !gProvider(list, index, entry, kEntrySize)) {
        gLastStatus = -1;
        return;
    }
    entry[kEntrySize - 1] = '\0';
    std::memcpy(out, entry, std::strlen(entry) + 1);
    gLastStatus = 0;
}

short PB_LastIndStringStatus()
{
    return gLastStatus;
}
