ScriptName = "RV_SelectPoints"
RV_SelectPoints = RV_Tools.NewPointTool("RV_SelectPoints", "Select Points",
    "Click a point or drag a box to select points (hold Shift to add to the selection)")

function RV_SelectPoints:OnMouseDown(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    self.band = nil
    if RV_Tools.PickOrSelect(si, e, mesh) < 0 then
        RV_Tools.BandStart(self, e)
    end
    e.view:DrawMe()
end

function RV_SelectPoints:OnMouseMoved(si, e)
    RV_Tools.BandMove(self, e)
    e.view:DrawMe()
end

function RV_SelectPoints:OnMouseUp(si, e)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil then return end
    RV_Tools.BandSelect(self, mesh, e)
    e.view:DrawMe()
end

function RV_SelectPoints:CancelDrag(si)
    self.band = nil
end

function RV_SelectPoints:DrawOverlay(si, g)
    RV_Tools.DrawBand(self, g)
end
