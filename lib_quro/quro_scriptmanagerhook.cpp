/*
 * Keeps the installed script manager, its host and its call in three process-wide atomics, filled
 * by one setter and read by the getters.
 */
#include "lib_quro/quro_scriptmanagerhook.h"

#include <atomic>

namespace {

std::atomic<ScriptManager*> gInstalledScriptManager{nullptr};
std::atomic<RV_Lua*> gInstalledHost{nullptr};
std::atomic<QuroLayerScriptCall> gInstalledCall{nullptr};

}  // namespace

ScriptManager* QuroScriptManager()
{
    return gInstalledScriptManager.load();
}

RV_Lua* QuroScriptHost()
{
    return gInstalledHost.load();
}

QuroLayerScriptCall QuroLayerScriptCaller()
{
    return gInstalledCall.load();
}

void SetQuroScriptManager(ScriptManager* manager, RV_Lua* host, QuroLayerScriptCall call)
{
    // A null manager clears the other two whatever was passed. The manager is stored last, so at
    // installation a reader that sees it also finds its host and call.
    gInstalledCall.store(manager ? call : nullptr);
    gInstalledHost.store(manager ? host : nullptr);
    gInstalledScriptManager.store(manager);
}
