ScriptName = "RV_TranslatePoints"
RV_TranslatePoints = FixtureTool("RV_TranslatePoints")

function RV_TranslatePoints:IsRelevant(si) RELEVANT_CALLS = (RELEVANT_CALLS or 0) + 1 return true end
function RV_TranslatePoints:IsEnabled(si) return TRANSLATE_ENABLED ~= false end
function RV_TranslatePoints:IsBeginnerScript() return true end
