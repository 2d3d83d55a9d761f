ScriptName = "RV_BindPoints"
RV_BindPoints = RV_Tools.NewTool("RV_BindPoints", "Bind Points",
    "Click a bone to bind the selected points to it (Alt: release them from every bone)",
    function(si) return RV_Tools.IsVectorLayer(si) and si:ParentSkeleton() ~= nil end)

function RV_BindPoints:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    local skeleton = si:ParentSkeleton()
    if mesh == nil or skeleton == nil or si:CountSelectedPoints(true) == 0 then return end
    local id = -1
    if not e.altKey then
        -- The bones live in the bone layer's space, not in this layer's.
        local bones = si.layer:Parent()
        local m = RV.Matrix:new_local()
        bones:GetFullTransform(si.frame, m, si.document)
        id = e.view:PickBone(e.pt, e.view:Point2Vec(e.pt, m), bones, false)
        if id < 0 then return end
    end
    RV_Tools.BeginEdit(si)
    for i = 0, mesh:CountPoints() - 1 do
        local p = mesh:Point(i)
        if p.fSelected then
            p.fParent = id
        end
    end
    e.view:DrawMe()
end
