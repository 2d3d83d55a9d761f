ScriptName = "RV_ReleaseBindings"
RV_ReleaseBindings = {}

function RV_ReleaseBindings:Name() return "RV_ReleaseBindings" end
function RV_ReleaseBindings:UILabel() return "Release Point Bindings" end
function RV_ReleaseBindings:Description()
    return "The selected points (all points when none is selected) follow no bone any more"
end

function RV_ReleaseBindings:IsEnabled(si)
    return RV_Tools.IsVectorLayer(si) and si:CountPoints() > 0
end

function RV_ReleaseBindings:Run(si)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    RV_Tools.BeginEdit(si)
    local all = si:CountSelectedPoints(true) == 0
    for i = 0, mesh:CountPoints() - 1 do
        local p = mesh:Point(i)
        if all or p.fSelected then
            p.fParent = -1
        end
    end
end
