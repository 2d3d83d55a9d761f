ScriptName = "RV_SelectFigurePart"
RV_SelectFigurePart = RV_Tools.NewTool("RV_SelectFigurePart", "Select Figure Part",
    "Click a body part or prop of the 3D figure to pose it in the Korvu Parameters window; click away from the figure to select none",
    function(si) return RV_Tools.FigureLayer(si) ~= nil end)

-- The faces made from a figure scene carry the index of their actor's group, which is what the
-- parameter window shows.
function RV_SelectFigurePart:OnMouseDown(si, e)
    local layer = RV_Tools.FigureLayer(si)
    if layer == nil then return end
    local group = -1
    local id = e.view:PickFace(e.pt)
    local mesh = si:Mesh3D()
    if id >= 0 and mesh ~= nil and id < mesh:CountFaces() then
        group = mesh:Face(id).groupTag
    end
    layer:SetSelectedKorvuActorGroup(group)
    if group >= 0 then
        si:OpenKorvuPalette()
    end
    si:UpdateUI()
    e.view:DrawMe()
end
