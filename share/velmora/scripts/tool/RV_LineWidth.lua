ScriptName = "RV_LineWidth"
RV_LineWidth = RV_Tools.NewPointTool("RV_LineWidth", "Line Width",
    "Drag right or left to thicken or thin the line at the selected points (a clicked point is selected first)")

function RV_LineWidth:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    self.widths = nil
    if mesh == nil then return end
    RV_Tools.BeginEdit(si)
    if e.view:PickPoint(e.pt) >= 0 then
        RV_Tools.PickOrSelect(si, e, mesh)
    end
    -- A point without a width of its own starts from the width new shapes get.
    self.widths = {}
    for i = 0, mesh:CountPoints() - 1 do
        local p = mesh:Point(i)
        if p.fSelected then
            local w = p.fWidth:GetValue(si.layerFrame)
            if w < 0 then w = si:NewShapeLineWidth() end
            self.widths[i] = w
        end
    end
end

-- Ten pixels of travel change the width by one pixel's worth (widths count in document heights).
function RV_LineWidth:OnMouseMoved(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil or self.widths == nil then return end
    local d = si:PixelToDoc((e.pt.x - e.startPt.x) / 10)
    for i, w in pairs(self.widths) do
        if i < mesh:CountPoints() then
            RV_Tools.KeyChannel(si, mesh:Point(i).fWidth, math.max(w + d, 0))
        end
    end
    e.view:DrawMe()
end

function RV_LineWidth:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.widths = nil
end
