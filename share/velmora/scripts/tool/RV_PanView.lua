ScriptName = "RV_PanView"
RV_PanView = RV_Tools.NewTool("RV_PanView", "Pan View", "Drag to move the view", function(si) return true end)

-- Moves the workspace only: the document is not changed and no undo step is taken.
function RV_PanView:OnMouseDown(si, e) e.view:PanDown(e.pt) end
function RV_PanView:OnMouseMoved(si, e) e.view:PanMoved(e.pt) end
function RV_PanView:OnMouseUp(si, e) e.view:PanUp(e.pt) end
