ScriptName = "RV_AddPoint"
RV_AddPoint = RV_Tools.NewDrawingTool("RV_AddPoint", "Add Point",
    "Click to add a point joined to the selected end point; release on a point to weld onto it")

-- The selected end point the next point is joined to, or -1.
local function SelectedEnd(mesh)
    local found = -1
    for i = 0, mesh:CountPoints() - 1 do
        local p = mesh:Point(i)
        if p.fSelected then
            if found >= 0 or not p:IsEndpoint() then return -1 end
            found = i
        end
    end
    return found
end

local function SelectOnly(mesh, id)
    mesh:SelectNone()
    if id >= 0 and id < mesh:CountPoints() then
        mesh:Point(id).fSelected = true
    end
end

function RV_AddPoint:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    self.added = -1
    if mesh == nil then return end
    RV_Tools.BeginEdit(si)
    local pos = RV_Tools.Snapped(si, e.vec)
    local anchor = SelectedEnd(mesh)
    if anchor >= 0 then
        self.lone = nil
        mesh:AddPoint(pos, anchor, si.layerFrame)
        self.added = mesh:CountPoints() - 1
    elseif self.lone ~= nil and self.loneMesh == mesh:CountPoints() then
        -- The held first point and this one become a curve of two.
        mesh:AddLonePoint(self.lone, si.layerFrame)
        mesh:AppendPoint(pos, si.layerFrame)
        self.lone = nil
        self.added = mesh:CountPoints() - 1
    else
        local hit = e.view:PickPoint(e.pt)
        if hit >= 0 then
            -- Clicking an existing end point continues from it.
            SelectOnly(mesh, hit)
            self.lone = nil
        else
            -- The first point is held until the second makes a curve.
            mesh:SelectNone()
            self.lone = pos
            self.loneMesh = mesh:CountPoints()
        end
    end
    if self.added >= 0 then
        SelectOnly(mesh, self.added)
        RV_Tools.KeyPoints(si)
    end
    e.view:DrawMe()
end

function RV_AddPoint:OnMouseMoved(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    local pos = RV_Tools.Snapped(si, e.vec)
    if self.added >= 0 and self.added < mesh:CountPoints() then
        mesh:Point(self.added):SetPos(pos, si.layerFrame)
    elseif self.lone ~= nil then
        self.lone = pos
    end
    e.view:DrawMe()
end

function RV_AddPoint:OnMouseUp(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil or self.added < 0 or self.added >= mesh:CountPoints() then return end
    local target = mesh:ClosestPoint(e.vec, self.added)
    if target >= 0 then
        local d = mesh:Point(target).fPos - mesh:Point(self.added).fPos
        if d:Mag() <= RV_Tools.PixelDistance(si, 5) and not mesh:ArePointsAdjacent(self.added, target) then
            mesh:WeldPoints(self.added, target, si.layerFrame)
        end
    end
    self.added = -1
    e.view:DrawMe()
end

-- An undo or redo ended the drag: the first point held since the press goes with what it undid.
function RV_AddPoint:CancelDrag(si)
    self.lone = nil
    self.added = -1
end

function RV_AddPoint:DrawOverlay(si, g)
    if self.lone == nil then return end
    g:SetColor(0, 0, 255, 255)
    g:DrawMarker(self.lone.x, self.lone.y)
end
