ScriptName = "RV_AddPoint"
RV_AddPoint = FixtureTool("RV_AddPoint")

function RV_AddPoint:IsEnabled(si) return ADD_ENABLED ~= false end
function RV_AddPoint:IsBeginnerScript() return true end

-- Each press adds a point: the first is held as the mesh's lone point until the second makes a
-- curve of both, the others continue that curve.
function RV_AddPoint:OnMouseDown(si, e)
    local mesh = si:Mesh()
    if mesh == nil then return end
    if mesh:CountPoints() == 0 and not ADD_LONE_POINT then
        mesh:AddLonePoint(e.vec, si.layerFrame)
        ADD_LONE_POINT = true
    else
        mesh:AppendPoint(e.vec, si.layerFrame)
        ADD_LONE_POINT = false
    end
end
