#include "lib_quro/appshell_standin.h"

#include "lib_quro/qurodoc.h"

void MainLayer::ActivateTool(ToolScript* tool)
{
    fCurrentTool = tool;
    if (fDoc)
        fDoc->SetCurrentTool(tool ? static_cast<const char*>(tool->fTableName) : "");
}
