ScriptName = "RV_Curvature"
RV_Curvature = RV_Tools.NewPointTool("RV_Curvature", "Curvature",
    "Drag left or right on a point to make its corner sharper or smoother")

function RV_Curvature:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    self.point = -1
    if mesh == nil then return end
    self.point = e.view:PickPoint(e.pt)
    if self.point < 0 then return end
    RV_Tools.BeginEdit(si)
    mesh:SelectNone()
    local p = mesh:Point(self.point)
    p.fSelected = true
    -- The curvature of the point's first curve, at its place there.
    local curve, at = p:Curve(0, 0)
    self.start = curve and curve:GetCurvature(at, si.layerFrame) or 0
end

-- 100 pixels to the right add 0.5; the value stays between 0 (sharp) and 1.
function RV_Curvature:OnMouseMoved(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil or self.point < 0 then return end
    local value = math.max(0, math.min(1, self.start + (e.pt.x - e.startPt.x) * 0.005))
    mesh:Point(self.point):SetCurvature(value, si.layerFrame)
    e.view:DrawMe()
end

function RV_Curvature:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.point = -1
end
