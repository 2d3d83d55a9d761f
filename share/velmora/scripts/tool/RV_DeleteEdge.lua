ScriptName = "RV_DeleteEdge"
RV_DeleteEdge = RV_Tools.NewDrawingTool("RV_DeleteEdge", "Delete Edge",
    "Click an edge to delete it (shapes that use it go with it)")

function RV_DeleteEdge:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    local curve, segment = e.view:PickEdge(e.pt, -1, -1)
    if curve == nil or curve < 0 or segment < 0 then return end
    RV_Tools.BeginEdit(si)
    mesh:DeleteEdge(curve, segment, si.layerFrame)
    e.view:DrawMe()
end
