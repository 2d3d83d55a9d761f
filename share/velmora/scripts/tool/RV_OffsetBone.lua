ScriptName = "RV_OffsetBone"
RV_OffsetBone = RV_Tools.NewBoneTool("RV_OffsetBone", "Offset Bone",
    "Drag to shift the clicked bone and the selected bones away from their place without moving their bound artwork")

-- The offset is a setting of the bone, the same at every frame, measured in its parent's frame.
RV_Tools.BoneDragTool(RV_OffsetBone,
    function(self, si, e, skeleton, bone)
        if skeleton:IsAncestorSelected(skeleton:BoneID(bone)) then return false end
        bone.fTempPos:Set(bone.fOffset.x, bone.fOffset.y)
    end,
    function(self, si, e, skeleton, bone)
        local from = RV_Tools.ToParentFrame(skeleton, bone, e.startVec, true)
        local to = RV_Tools.ToParentFrame(skeleton, bone, e.vec, true)
        bone.fOffset:Set(bone.fTempPos.x + to.x - from.x, bone.fTempPos.y + to.y - from.y)
    end)
