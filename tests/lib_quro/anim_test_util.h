// Helpers for the channel tests: a channel's text block through a memory stream, and a fixture that
// fixes the application-wide default interpolation and empties the script console.
#pragma once

#include "lib_quro/animchannel.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_memstream.h"
#include "rv_scripting/rv_lua.h"

#include <gtest/gtest.h>
#include <string>

namespace animtest {

// The block as written at the given depth.
inline std::string SaveText(AnimChannel& channel, int depth = 0, bool withActions = true)
{
    RV_MemStream stream;
    stream.OpenWrite();
    for (int i = 0; i < depth; i++)
        stream.PushIndent();
    channel.Save(&stream, withActions);
    return std::string(stream.RawData(), static_cast<size_t>(stream.FileSize()));
}

struct LoadResult {
    bool ok;
    std::string error;
};

inline LoadResult LoadText(AnimChannel& channel, const std::string& text, int version = gProjFileVersion)
{
    RV_MemStream stream;
    stream.OpenRead(text.data(), static_cast<int>(text.size()));
    stream.SetVersion(version);
    bool ok = channel.Load(&stream, false);
    return LoadResult{ok, stream.ErrorMessage()};
}

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedDefault = QuroGlobals::DefaultInterp;
        QuroGlobals::DefaultInterp = INTERP_SMOOTH;
        RV_Lua::ClearConsoleLog();
    }
    void TearDown() override
    {
        QuroGlobals::DefaultInterp = fSavedDefault;
        RV_Lua::ClearConsoleLog();
    }
    static std::string Console() { return std::string(RV_Lua::ConsoleLog()); }

private:
    int fSavedDefault = 1;
};

}  // namespace animtest
