ScriptName = "RV_CreateShape"
RV_CreateShape = RV_Tools.NewPointTool("RV_CreateShape", "Create Shape",
    "Click to make a shape of the selection (of the curves it touches when it covers no edge)")
RV_Tools.Options(RV_CreateShape, {fill = true, outline = true})
RV_Tools.CheckBar(RV_CreateShape, {{key = "fill", label = "Fill"}, {key = "outline", label = "Outline"}})

-- An open curve whose points are all selected is closed first: a fill needs a closed outline.
local function CloseSelectedCurves(mesh)
    for c = 0, mesh:CountCurves() - 1 do
        local curve = mesh:Curve(c)
        if not curve.fClosed and curve:CountPoints() >= 3 and curve:IsSelected() then
            curve.fClosed = true
        end
    end
end

function RV_CreateShape:Make(si)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil or mesh:CountPoints() == 0 then return -1 end
    RV_Tools.BeginEdit(si)
    -- A selection that covers no edge (as after drawing points) takes the whole curves it touches.
    if si:CountSelectedPoints(true) == 0 then
        mesh:SelectAll()
    elseif si:CountSelectedEdges(true) == 0 then
        mesh:SelectConnected()
    end
    if self.options.fill then
        CloseSelectedCurves(mesh)
    end
    local id = si:CreateShape(self.options.fill)
    if id >= 0 then
        local shape = mesh:Shape(id)
        shape.fHasFill = self.options.fill
        shape.fHasOutline = self.options.outline
    end
    return id
end

function RV_CreateShape:OnMouseDown(si, e)
    self:Make(si)
    e.view:DrawMe()
end

function RV_CreateShape:Run(si)
    self:Make(si)
end
