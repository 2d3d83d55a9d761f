ScriptName = "RV_Freehand"
RV_Freehand = RV_Tools.NewDrawingTool("RV_Freehand", "Freehand",
    "Drag to draw a curve along the mouse; options close it and make a filled or outlined shape")

RV_Tools.Options(RV_Freehand, {close = false, fill = false, outline = true})
RV_Tools.CheckBar(RV_Freehand, {{key = "close", label = "Close Curve"}, {key = "fill", label = "Fill"},
    {key = "outline", label = "Outline"}})

-- A new point every few pixels of mouse travel keeps the curve smooth without crowding it.
local kSpacing = 8

function RV_Freehand:OnMouseDown(si, e)
    self.path = nil
    if RV_Tools.VectorMesh(si) == nil then return end
    RV_Tools.BeginEdit(si)
    local at = RV_Tools.Snapped(si, e.vec)
    self.path = {at}
end

function RV_Freehand:OnMouseMoved(si, e)
    if self.path == nil then return end
    local at = RV_Tools.Snapped(si, e.vec)
    if (at - self.path[#self.path]):Mag() >= RV_Tools.PixelDistance(si, kSpacing) then
        table.insert(self.path, at)
    end
    e.view:DrawMe()
end

-- The curve is built at the release from the points gathered, so one drag is one curve.
function RV_Freehand:OnMouseUp(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    local path = self.path
    self.path = nil
    if mesh == nil or path == nil then return end
    local last = RV_Tools.Snapped(si, e.vec)
    if (last - path[#path]):Mag() >= RV_Tools.PixelDistance(si, 2) then
        table.insert(path, last)
    end
    if #path < 2 then return end
    local first = mesh:CountPoints()
    mesh:AddLonePoint(path[1], si.layerFrame)
    for i = 2, #path do
        mesh:AppendPoint(path[i], si.layerFrame)
    end
    local closed = self.options.close and #path > 2
    mesh:Curve(mesh:CountCurves() - 1).fClosed = closed
    mesh:SelectNone()
    for i = first, mesh:CountPoints() - 1 do
        mesh:Point(i).fSelected = true
    end
    RV_Tools.KeyPoints(si)
    local fill = closed and self.options.fill
    if fill or self.options.outline then
        local id = si:CreateShape(fill)
        if id >= 0 then
            mesh:Shape(id).fHasFill = fill
            mesh:Shape(id).fHasOutline = self.options.outline
        end
    end
    e.view:DrawMe()
end

-- An undo or redo ended the drag: the stroke gathered so far makes no curve.
function RV_Freehand:CancelDrag(si)
    self.path = nil
end

function RV_Freehand:DrawOverlay(si, g)
    local path = self.path
    if path == nil then return end
    g:SetColor(0, 0, 255, 200)
    for i = 2, #path do
        g:DrawLine(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y)
    end
end
