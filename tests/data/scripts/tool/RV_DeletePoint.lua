ScriptName = "RV_DeletePoint"
RV_DeletePoint = FixtureTool("RV_DeletePoint")
