ScriptName = "RV_TranslateLayer"
RV_TranslateLayer = RV_Tools.NewTool("RV_TranslateLayer", "Translate Layer",
    "Drag to move the current layer", function(si) return si.layer ~= nil end)

function RV_TranslateLayer:OnMouseDown(si, e)
    self.start = nil
    if si.layer == nil then return end
    RV_Tools.BeginEdit(si)
    self.start = si.layer.fTranslation:GetValue(si.layerFrame)
end

-- The drag measured in world units (an identity matrix leaves out the layer's own transform,
-- which the drag itself changes).
function RV_TranslateLayer:OnMouseMoved(si, e)
    if self.start == nil or si.layer == nil then return end
    local world = RV.Matrix:new_local()
    local d = e.view:Point2Vec(e.pt, world) - e.view:Point2Vec(e.startPt, world)
    local v = RV.Vector3:new_local()
    v:Set(self.start.x + d.x, self.start.y + d.y, self.start.z)
    RV_Tools.KeyChannel(si, si.layer.fTranslation, v)
    e.view:DrawMe()
end

function RV_TranslateLayer:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.start = nil
end
