ScriptName = "RV_HideEdge"
RV_HideEdge = RV_Tools.NewPointTool("RV_HideEdge", "Hide Edge",
    "Click an edge to hide its line (click a hidden edge to show it again)")

function RV_HideEdge:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    local curve, segment = e.view:PickEdge(e.pt, -1, -1)
    if curve == nil or curve < 0 or segment < 0 then return end
    RV_Tools.BeginEdit(si)
    local c = mesh:Curve(curve)
    c:SetSegmentOn(segment, not c:IsSegmentOn(segment))
    e.view:DrawMe()
end
