ScriptName = "RV_VideoTracking"
RV_VideoTracking = RV_Tools.NewTool("RV_VideoTracking", "Video Tracking",
    "Click to add a tracking point, drag one to move it, press Delete to remove the selected ones",
    function(si) return si.layer ~= nil and si.layer:LayerType() == QURO.LT_IMAGE end)

local function ImageLayer(si)
    if si.layer == nil or si.layer:LayerType() ~= QURO.LT_IMAGE then return nil end
    return si:LayerAsImage(si.layer)
end

local function ToImage(layer, v)
    local out = RV.Vector2:new_local()
    layer:LayerToImage(v, out)
    return out
end

-- The point whose marker lies within a few pixels of the mouse (layer coordinates), or nil.
local function PickPoint(si, layer, v)
    local best, bestDist = nil, RV_Tools.PixelDistance(si, 6)
    for i = 0, layer:CountTrackingPoints() - 1 do
        local point = layer:GetTrackingPoint(i)
        local at = RV.Vector2:new_local()
        layer:ImageToLayer(point.fAnimPos:GetValue(si.layerFrame), at)
        local d = (at - v):Mag()
        if d <= bestDist then
            best, bestDist = point, d
        end
    end
    return best
end

local function SelectOnly(layer, chosen)
    for i = 0, layer:CountTrackingPoints() - 1 do
        local point = layer:GetTrackingPoint(i)
        point.fSelected = point == chosen
    end
end

function RV_VideoTracking:OnMouseDown(si, e)
    self.point = nil
    local layer = ImageLayer(si)
    if layer == nil then return end
    RV_Tools.BeginEdit(si)
    local point = PickPoint(si, layer, e.vec)
    if point == nil then
        point = layer:AddTrackingPoint(ToImage(layer, e.vec), si.layerFrame)
        if point == nil then return end  -- the layer has no pixels yet
    end
    if e.shiftKey then
        point.fSelected = not point.fSelected
    else
        SelectOnly(layer, point)
    end
    self.point = point
    self.start = point.fAnimPos:GetValue(si.layerFrame)
    self.moved = false
    e.view:DrawMe()
end

-- The drag moves the point by the mouse's travel, measured in image pixels.
function RV_VideoTracking:OnMouseMoved(si, e)
    local layer = ImageLayer(si)
    if self.point == nil or layer == nil then return end
    local d = ToImage(layer, e.vec) - ToImage(layer, e.startVec)
    if not self.moved and d:Mag() < 0.5 then return end
    local pos = RV_Tools.Vec(self.start.x + d.x, self.start.y + d.y)
    if si.layerFrame == self.point:StartFrame() then
        -- The rest value follows the start key, as when the point was added.
        self.point.fAnimPos:SetValue(0, pos)
    end
    self.point.fAnimPos:SetValue(si.layerFrame, pos)
    self.moved = true
    e.view:DrawMe()
end

-- A moved point is tracked again from where it was dropped.
function RV_VideoTracking:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    local layer = ImageLayer(si)
    if self.moved and layer ~= nil then
        layer:StartTracking(self.point)
    end
    self.point = nil
    e.view:DrawMe()
end

function RV_VideoTracking:OnKeyDown(si, e)
    if e.keyCode ~= RV.GUI.KEY_DELETE and e.keyCode ~= RV.GUI.KEY_BACKSPACE then return end
    local layer = ImageLayer(si)
    if layer == nil then return end
    RV_Tools.BeginEdit(si)
    layer:DeleteSelectedTrackingPoints()
    e.view:DrawMe()
end
