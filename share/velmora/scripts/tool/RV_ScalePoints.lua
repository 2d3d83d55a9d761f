ScriptName = "RV_ScalePoints"
RV_ScalePoints = RV_Tools.NewPointTool("RV_ScalePoints", "Scale Points",
    "Drag away from or towards the selection's centre to scale the selected points (Shift: one axis)")

function RV_ScalePoints:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    self.centre = nil
    if mesh == nil or si:CountSelectedPoints(true) == 0 then return end
    RV_Tools.BeginEdit(si)
    mesh:PrepMovePoints()
    self.centre = mesh:SelectedCenter()
    self.start = e.vec - self.centre
end

function RV_ScalePoints:OnMouseMoved(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil or self.centre == nil then return end
    local now = e.vec - self.centre
    local s0 = self.start:Mag()
    if s0 < 1e-6 then return end
    local sx, sy = now:Mag() / s0, now:Mag() / s0
    if e.shiftKey then
        -- One axis: the one the drag started along.
        if math.abs(self.start.x) > math.abs(self.start.y) then sy = 1 else sx = 1 end
    end
    mesh:ScalePoints(sx, sy, self.centre)
    RV_Tools.KeyPoints(si)
    e.view:DrawMe()
end

function RV_ScalePoints:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.centre = nil
end
