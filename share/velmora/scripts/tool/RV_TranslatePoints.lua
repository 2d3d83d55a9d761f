ScriptName = "RV_TranslatePoints"
RV_TranslatePoints = RV_Tools.NewPointTool("RV_TranslatePoints", "Transform Points",
    "Drag to move the selected points (Shift: add a clicked point to the selection)")

function RV_TranslatePoints:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    self.moving = false
    if mesh == nil then return end
    RV_Tools.BeginEdit(si)
    local picked = e.view:PickPoint(e.pt)
    if picked >= 0 then
        RV_Tools.PickOrSelect(si, e, mesh)
    end
    mesh:PrepMovePoints()
    self.start = RV_Tools.Snapped(si, e.vec)
    self.moving = true
end

function RV_TranslatePoints:OnMouseMoved(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil or not self.moving then return end
    local at = RV_Tools.Snapped(si, e.vec)
    -- Moved and keyed in one walk over the points (mesh:TranslatePoints, then RV_Tools.KeyPoints).
    si:TranslateAndKeyPoints(at - self.start, si.frame)
    e.view:DrawMe()
end

function RV_TranslatePoints:OnMouseUp(si, e)
    if self.moving then
        self:OnMouseMoved(si, e)
    end
    self.moving = false
end

function RV_TranslatePoints:DrawOverlay(si, g)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    -- Without a selected point the bounds are empty (lo past hi): one pass over the points.
    local lo, hi = RV.Vector2:new_local(), RV.Vector2:new_local()
    mesh:SelectedBounds(lo, hi)
    if lo.x > hi.x then return end
    g:SetColor(0, 128, 255, 160)
    RV_Tools.DrawBox(g, lo.x, lo.y, hi.x, hi.y)
end
