ScriptName = "RV_ZoomView"
RV_ZoomView = RV_Tools.NewTool("RV_ZoomView", "Zoom View", "Drag up or down to zoom the view", function(si) return true end)

-- Moves the workspace only: the document is not changed and no undo step is taken.
function RV_ZoomView:OnMouseDown(si, e) e.view:ZoomDown(e.pt) end
function RV_ZoomView:OnMouseMoved(si, e) e.view:ZoomMoved(e.pt) end
function RV_ZoomView:OnMouseUp(si, e) e.view:ZoomUp(e.pt) end
