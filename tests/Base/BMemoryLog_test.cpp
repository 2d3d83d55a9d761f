// The memory log: its fixed memory figures, the switch, a log that cannot be opened, and a log that
// stays where it was first opened.
#include "Base/BMemoryLog.h"

#include "tests/common/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

std::string Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BMemoryLog, AvailableMemoryIsAFixedFigure)
{
    unsigned long out = 0;
    EXPECT_EQ(MEM_getAvailableMemory(&out), 1215752191UL);
    EXPECT_EQ(out, 0UL);  // a zero figure is left alone
    out = 5;
    EXPECT_EQ(MEM_getAvailableMemory(&out), 1215752191UL);
    EXPECT_EQ(out, 1410065407UL);
    EXPECT_EQ(MEM_getAvailableMemory(nullptr), 1215752191UL);
}

// One test, because the log, once open, stays open for the rest of the process.
TEST(BMemoryLog, WritesOnlyWhenOnAndStaysInTheFileItOpened)
{
    TempFolder folder;
    const std::string first = folder / "debugMemory.log";
    const std::string later = folder / "later.log";

    MEM_SetLogMemoryPath(first.c_str());
    MEM_LogMemory(false);
    EXPECT_FALSE(MEM_LoggingMemory());
    MEM_OpenLogFile();
    MEM_MemoryLogMessage("not written", true);
    EXPECT_FALSE(std::filesystem::exists(first));

    // A folder that is not there: nothing written, nothing reported.
    MEM_LogMemory(true);
    EXPECT_TRUE(MEM_LoggingMemory());
    MEM_SetLogMemoryPath((folder / "absent/debugMemory.log").c_str());
    MEM_OpenLogFile();
    MEM_MemoryLogMessage("lost", true);
    EXPECT_FALSE(std::filesystem::exists(folder / "absent"));

    MEM_SetLogMemoryPath(first.c_str());
    MEM_MemoryLogMessage("Loading", false);
    MEM_MemoryLogMessage(nullptr, true);
    MEM_SetLogMemoryPath(later.c_str());  // the open log stays where it is
    MEM_MemoryLogMessage("after", false);
    MEM_LogMemory(false);
    MEM_MemoryLogMessage("off again", false);

    const std::string separator(44, '-');
    const std::string figures =
        "      physical mem avail.....0.00 meg\n"
        "      virtual  mem avail.....1159.43 meg\n" +
        separator + "\n\n";
    EXPECT_EQ(Text(first), separator + "\nOn Log Open...\n" + figures + separator + "\nLoading\n" +
                               separator + "\n" + figures + separator + "\nafter\n");
    EXPECT_FALSE(std::filesystem::exists(later));
}

}  // namespace
