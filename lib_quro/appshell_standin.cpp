/*
 * Keeps the process-wide script manager pointer in an atomic, and passes tool changes on to the
 * document.
 */
#include "lib_quro/appshell_standin.h"

#include "lib_quro/qurodoc.h"

#include <atomic>

namespace {

std::atomic<ScriptManager*> gInstalledScriptManager{nullptr};

}  // namespace

ScriptManager* QuroScriptManager()
{
    return gInstalledScriptManager.load();
}

void SetQuroScriptManager(ScriptManager* manager)
{
    gInstalledScriptManager.store(manager);
}

void MainLayer::ActivateTool(ToolScript* tool)
{
    fCurrentTool = tool;
    // Without a document the tool still becomes current.
    if (fDoc)
        fDoc->SetCurrentTool(tool ? static_cast<const char*>(tool->fTableName) : "");
}
