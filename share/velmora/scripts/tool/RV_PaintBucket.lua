ScriptName = "RV_PaintBucket"
RV_PaintBucket = RV_Tools.NewPointTool("RV_PaintBucket", "Paint Bucket",
    "Click inside closed lines to fill them; click a shape to give it the current style")

function RV_PaintBucket:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    RV_Tools.BeginEdit(si)
    local id = e.view:PickShape(e.pt)
    if id >= 0 then
        si:PushStyleProperties(mesh:Shape(id))
    else
        e.view:FloodSelect(e.pt, 2)
        if si:CountSelectedPoints(true) > 0 then
            local made = si:CreateShape(true)
            if made >= 0 then
                mesh:Shape(made).fHasOutline = false
            end
        end
    end
    e.view:DrawMe()
end
