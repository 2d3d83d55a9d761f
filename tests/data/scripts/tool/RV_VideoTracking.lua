ScriptName = "RV_VideoTracking"
RV_VideoTracking = FixtureTool("RV_VideoTracking")
