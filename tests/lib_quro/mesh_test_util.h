// Helpers for the vector-geometry tests: text forms through memory streams, damaged copies of them,
// and a fixture that fixes the application-wide settings the geometry reads and empties the script
// console.
#pragma once

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_memstream.h"
#include "rv_scripting/rv_lua.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace meshtest {

// What save(stream) writes to a fresh memory stream.
template <typename Save>
std::string Written(Save save)
{
    RV_MemStream stream;
    stream.OpenWrite();
    save(&stream);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

struct ReadResult {
    bool ok;
    std::string error;
};

// load(stream) on the text, read as data of the given version.
template <typename Load>
ReadResult Read(const std::string& text, int version, Load load)
{
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    stream.SetVersion(version);
    const bool ok = load(&stream);
    return ReadResult{ok, stream.ErrorMessage()};
}

// Damaged copies of a good text: every 5th prefix, and every digit replaced by "9", "-" or "99999".
inline std::vector<std::string> DamagedCopies(const std::string& good)
{
    std::vector<std::string> damaged;
    for (size_t cut = 0; cut < good.size(); cut += 5)
        damaged.push_back(good.substr(0, cut));
    for (size_t at = 0; at < good.size(); at++) {
        if (good[at] >= '0' && good[at] <= '9') {
            for (const char* to : {"9", "-", "99999"}) {
                std::string text = good;
                text.replace(at, 1, to);
                damaged.push_back(text);
            }
        }
    }
    return damaged;
}

class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedInterp = QuroGlobals::DefaultInterp;
        fSavedCurveInterp = QuroGlobals::CurveInterpretation;
        QuroGlobals::DefaultInterp = 1;
        RV_Lua::ClearConsoleLog();
    }
    void TearDown() override
    {
        QuroGlobals::DefaultInterp = fSavedInterp;
        QuroGlobals::CurveInterpretation = fSavedCurveInterp;
        RV_Lua::ClearConsoleLog();
    }
    static std::string Console() { return std::string(RV_Lua::ConsoleLog()); }

private:
    int fSavedInterp = 1;
    int fSavedCurveInterp = 1;
};

}  // namespace meshtest
