ScriptName = "RV_BoneStrength"
RV_BoneStrength = RV_Tools.NewBoneTool("RV_BoneStrength", "Bone Strength",
    "Drag right or left to widen or narrow the influence of the clicked bone and the selected bones")

-- The strength is a setting of the bone, not animated: one value for every frame.
RV_Tools.BoneDragTool(RV_BoneStrength,
    function(self, si, e, skeleton, bone)
        bone.fTempLength = bone.fStrength
    end,
    function(self, si, e, skeleton, bone)
        local d = e.vec.x - e.startVec.x
        bone.fStrength = math.max(bone.fTempLength + d, 0)
    end)

function RV_BoneStrength:DrawOverlay(si, g)
    local skeleton = RV_Tools.Skeleton(si)
    if skeleton == nil then return end
    g:SetColor(255, 160, 0, 120)
    for id = 0, skeleton:CountBones() - 1 do
        local bone = skeleton:Bone(id)
        if bone ~= nil and bone.fSelected then
            local base, tip = RV_Tools.BoneEnds(bone, true)
            g:FrameCircle(base, bone.fStrength)
            g:FrameCircle(tip, bone.fStrength)
        end
    end
end
