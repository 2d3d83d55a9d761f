ScriptName = "RV_RotatePoints"
RV_RotatePoints = RV_Tools.NewPointTool("RV_RotatePoints", "Rotate Points",
    "Drag around the selection's centre to rotate the selected points (Shift: steps of 45 degrees)")

function RV_RotatePoints:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    self.centre = nil
    if mesh == nil or si:CountSelectedPoints(true) == 0 then return end
    RV_Tools.BeginEdit(si)
    mesh:PrepMovePoints()
    self.centre = mesh:SelectedCenter()
    local d = e.vec - self.centre
    self.start = math.atan2(d.y, d.x)
end

function RV_RotatePoints:OnMouseMoved(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil or self.centre == nil then return end
    local d = e.vec - self.centre
    local angle = math.atan2(d.y, d.x) - self.start
    if e.shiftKey then
        local step = math.pi / 4
        angle = math.floor(angle / step + 0.5) * step
    end
    mesh:RotatePoints(angle, self.centre)
    RV_Tools.KeyPoints(si)
    e.view:DrawMe()
end

function RV_RotatePoints:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.centre = nil
end
