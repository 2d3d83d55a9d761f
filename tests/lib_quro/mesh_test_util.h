// Helpers for the vector-geometry tests: text forms through memory streams, and a fixture that fixes
// the application-wide settings the geometry reads and empties the script console.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lib_quro/quroglobals.h"
#include "rv_base/rv_memstream.h"
#include "rv_scripting/rv_lua.h"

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
