ScriptName = "RV_RotateView"
RV_RotateView = RV_Tools.NewTool("RV_RotateView", "Rotate View", "Drag to turn the view", function(si) return true end)

-- Moves the workspace only: the document is not changed and no undo step is taken.
function RV_RotateView:OnMouseDown(si, e) e.view:RotateDown(e.pt) end
function RV_RotateView:OnMouseMoved(si, e) e.view:RotateMoved(e.pt) end
function RV_RotateView:OnMouseUp(si, e) e.view:RotateUp(e.pt) end
