ScriptName = "RV_RotateLayer"
RV_RotateLayer = RV_Tools.NewTool("RV_RotateLayer", "Rotate Layer",
    "Drag around the current layer's origin to turn it (Shift: steps of 45 degrees)",
    function(si) return si.layer ~= nil end)

-- Angles are measured in world units around the layer's origin as it sits at the press.
function RV_RotateLayer:OnMouseDown(si, e)
    self.start = nil
    if si.layer == nil then return end
    RV_Tools.BeginEdit(si)
    local m = RV.Matrix:new_local()
    si.layer:GetFullTransform(si.frame, m, si.document)
    local o = si.layer:Origin()
    self.centre = RV_Tools.Vec(o.x, o.y)
    m:Transform(self.centre)
    self.start = si.layer.fRotationZ:GetValue(si.layerFrame)
end

function RV_RotateLayer:OnMouseMoved(si, e)
    if self.start == nil or si.layer == nil then return end
    local world = RV.Matrix:new_local()
    local a = e.view:Point2Vec(e.startPt, world) - self.centre
    local b = e.view:Point2Vec(e.pt, world) - self.centre
    local angle = math.atan2(b.y, b.x) - math.atan2(a.y, a.x)
    if e.shiftKey then
        local step = math.pi / 4
        angle = math.floor(angle / step + 0.5) * step
    end
    RV_Tools.KeyChannel(si, si.layer.fRotationZ, self.start + angle)
    e.view:DrawMe()
end

function RV_RotateLayer:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.start = nil
end
