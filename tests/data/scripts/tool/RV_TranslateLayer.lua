ScriptName = "RV_TranslateLayer"
RV_TranslateLayer = FixtureTool("RV_TranslateLayer")

function RV_TranslateLayer:IsBeginnerScript() return true end
