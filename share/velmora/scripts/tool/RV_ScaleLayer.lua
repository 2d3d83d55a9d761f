ScriptName = "RV_ScaleLayer"
RV_ScaleLayer = RV_Tools.NewTool("RV_ScaleLayer", "Scale Layer",
    "Drag right to enlarge the current layer, left to shrink it (Shift: horizontally only)",
    function(si) return si.layer ~= nil end)

function RV_ScaleLayer:OnMouseDown(si, e)
    self.start = nil
    if si.layer == nil then return end
    RV_Tools.BeginEdit(si)
    self.start = si.layer.fScale:GetValue(si.layerFrame)
end

-- A hundred pixels to the right double the size; as many to the left halve it.
function RV_ScaleLayer:OnMouseMoved(si, e)
    if self.start == nil or si.layer == nil then return end
    local f = 2 ^ ((e.pt.x - e.startPt.x) / 100)
    local v = RV.Vector3:new_local()
    if e.shiftKey then
        v:Set(self.start.x * f, self.start.y, self.start.z)
    else
        v:Set(self.start.x * f, self.start.y * f, self.start.z)
    end
    RV_Tools.KeyChannel(si, si.layer.fScale, v)
    e.view:DrawMe()
end

function RV_ScaleLayer:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.start = nil
end
