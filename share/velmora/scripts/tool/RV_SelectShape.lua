ScriptName = "RV_SelectShape"
RV_SelectShape = RV_Tools.NewPointTool("RV_SelectShape", "Select Shape",
    "Click a shape to select it (hold Shift to add it to the selection)")

function RV_SelectShape:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    local id = e.view:PickShape(e.pt)
    if not e.shiftKey then
        for i = 0, mesh:CountShapes() - 1 do
            mesh:Shape(i).fSelected = false
        end
    end
    if id >= 0 then
        mesh:Shape(id).fSelected = true
    end
    e.view:DrawMe()
end
