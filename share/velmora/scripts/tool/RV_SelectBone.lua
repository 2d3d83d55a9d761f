ScriptName = "RV_SelectBone"
RV_SelectBone = RV_Tools.NewBoneTool("RV_SelectBone", "Select Bone",
    "Click a bone to select only it (Shift: add it to or take it out of the selection); click away from the bones to select none")

function RV_SelectBone:OnMouseDown(si, e)
    local skeleton = RV_Tools.Skeleton(si)
    if skeleton == nil then return end
    local bone = skeleton:Bone(e.view:PickBone(e.pt, e.vec, si.layer, true))
    if e.shiftKey then
        if bone ~= nil then bone.fSelected = not bone.fSelected end
    else
        skeleton:SelectNone()
        if bone ~= nil then bone.fSelected = true end
    end
    e.view:DrawMe()
end
