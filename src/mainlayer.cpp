#include "src/mainlayer.h"

#include "lib_quro/qurodoc.h"
#include "src/scripting/scriptmanager.h"

void MainLayer::ActivateTool(ToolScript* tool)
{
    fCurrentTool = tool;
    if (fDoc)
        fDoc->SetCurrentTool(tool ? static_cast<const char*>(tool->fTableName) : "");
}
