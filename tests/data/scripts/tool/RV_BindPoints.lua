ScriptName = "RV_BindPoints"
RV_BindPoints = FixtureTool("RV_BindPoints")
