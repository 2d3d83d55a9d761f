#include "QEngine/QEGlobalNames.h"

#include "PlatformBasics/PB_Core/PB_StringTable.h"

#include <cstring>

char gStrArray[93][kQENameSlotSize];
char gK3StrArray[975][kQENameSlotSize];
char gK4StrArray[806][kQENameSlotSize];
char K4_LOCAL_STR_BodyPartsTable[105][kQENameSlotSize];

char gDefaultMaleTextureName[kQEDefaultNameSize];
char gDefaultFemaleTextureName[kQEDefaultNameSize];
char gDefaultMaleBumpName[kQEDefaultNameSize];
char gDefaultFemaleBumpName[kQEDefaultNameSize];

int32_t sNumK3Strings = 0;

namespace {

// `count` consecutive slots from `first` on take strings (major, firstMinor) onwards.
struct SlotRun {
    char (*slots)[kQENameSlotSize];
    int16_t first;
    int16_t major;
    int16_t firstMinor;
    int16_t count;
};

// One string into one slot; a missing string leaves the slot as it was.
void FillSlot(char* slot, int major, int minor)
{
    char text[256];
    GetIndStringAsCString(text, major, minor);
    if (PB_LastIndStringStatus() != 0)
        return;
    size_t length = strnlen(text, sizeof text - 1);
    if (length > kQENameSlotSize - 1) {
        length = kQENameSlotSize - 1;
        // Never end inside a UTF-8 sequence: drop the continuation bytes and their lead byte.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(slot, text, length);
    slot[length] = '\0';
}

template <size_t N>
void FillRuns(const SlotRun (&runs)[N])
{
    for (const SlotRun& run : runs) {
        for (int i = 0; i < run.count; ++i)
            FillSlot(run.slots[run.first + i], run.major, run.firstMinor + i);
    }
}

void CopySlot(char* buffer, const char* slot)
{
    std::memcpy(buffer, slot, kQENameSlotSize);
    buffer[kQENameSlotSize - 1] = '\0';
}

}  // namespace

void ReadGlobalStrings()
{
    // Body parts, cameras, further names of 1026, lights, channel names, texture and bump names.
    static const SlotRun kBuiltIn[] = {
        {gStrArray, 0, 1024, 1, 18},  {gStrArray, 18, 1025, 1, 4}, {gStrArray, 22, 1026, 1, 4},
        {gStrArray, 26, 1026, 7, 1},  {gStrArray, 27, 1026, 6, 1}, {gStrArray, 29, 1026, 8, 1},
        {gStrArray, 28, 1026, 5, 1},  {gStrArray, 30, 1027, 1, 3}, {gStrArray, 33, 1028, 1, 22},
        {gStrArray, 63, 1028, 23, 5}, {gStrArray, 55, 1029, 1, 6},
    };
    FillRuns(kBuiltIn);

    CopySlot(gDefaultMaleTextureName, gStrArray[59]);
    CopySlot(gDefaultFemaleTextureName, gStrArray[60]);
    CopySlot(gDefaultMaleBumpName, gStrArray[56]);
    CopySlot(gDefaultFemaleBumpName, gStrArray[57]);

    // "Figure", "Untitled", further names of 1030, then the names of the K2 name table.
    static const SlotRun kK2[] = {
        {gStrArray, 61, 1030, 1, 2},  {gStrArray, 68, 1030, 3, 4},  {gStrArray, 72, 1024, 19, 3},
        {gStrArray, 75, 1032, 53, 3}, {gStrArray, 78, 1026, 10, 1}, {gStrArray, 79, 1026, 9, 1},
        {gStrArray, 82, 1036, 1, 4},  {gStrArray, 86, 1028, 42, 6}, {gStrArray, 92, 1032, 43, 1},
    };
    FillRuns(kK2);

    // The script path of slot 92 may come with the line end of the text it was taken from.
    char* script = gStrArray[92];
    size_t length = strnlen(script, kQENameSlotSize - 1);
    if (length > 0 && (script[length - 1] == '\n' || script[length - 1] == '\r'))
        script[length - 1] = '\0';

    ReadGlobalStringsK3();
    ReadGlobalMaterialStringsK3();

    static const SlotRun kBodyParts[] = {{K4_LOCAL_STR_BodyPartsTable, 0, 1024, 1, 105}};
    FillRuns(kBodyParts);
}

void ReadGlobalStringsK3()
{
    // Slots 972 to 974 take minors 916 to 914: reversed.
    static const SlotRun kK3[] = {
        {gK3StrArray, 0, 3020, 1, 913},   {gK3StrArray, 974, 3020, 914, 1}, {gK3StrArray, 973, 3020, 915, 1},
        {gK3StrArray, 972, 3020, 916, 1}, {gK3StrArray, 913, 1025, 12, 3},
    };
    FillRuns(kK3);
    sNumK3Strings = 916;
    ReadGlobalStringsK4();
}

void ReadGlobalStringsK4()
{
    static const SlotRun kK4[] = {
        {gK4StrArray, 755, 3027, 1, 51}, {gK4StrArray, 0, 3025, 1, 544}, {gK4StrArray, 544, 3026, 1, 211}};
    FillRuns(kK4);
}

void ReadGlobalMaterialStringsK3()
{
    static const SlotRun kMaterials[] = {{gK3StrArray, 916, 3021, 1, 56}};
    FillRuns(kMaterials);
}
