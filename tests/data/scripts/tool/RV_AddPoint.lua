ScriptName = "RV_AddPoint"
RV_AddPoint = FixtureTool("RV_AddPoint")

function RV_AddPoint:IsEnabled(si) return ADD_ENABLED ~= false end
function RV_AddPoint:IsBeginnerScript() return true end

-- Each press adds a point: the first starts a curve, the others continue it.
function RV_AddPoint:OnMouseDown(si, e)
    local mesh = si:Mesh()
    if mesh == nil then return end
    if mesh:CountPoints() == 0 then
        mesh:AddLonePoint(e.vec, si.layerFrame)
    else
        mesh:AppendPoint(e.vec, si.layerFrame)
    end
end
