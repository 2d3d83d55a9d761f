ScriptName = "RV_Eyedropper"
RV_Eyedropper = RV_Tools.NewTool("RV_Eyedropper", "Eyedropper",
    "Click a shape to take its colours and line width as the style for new shapes",
    RV_Tools.IsVectorLayer)

function RV_Eyedropper:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    local id = e.view:PickShape(e.pt)
    if id >= 0 then
        si:PickStyleProperties(mesh:Shape(id))
    end
end
