ScriptName = "RV_ScaleBone"
RV_ScaleBone = RV_Tools.NewBoneTool("RV_ScaleBone", "Scale Bone",
    "Drag toward or away from the clicked bone's base to shrink or stretch the selected bones")

RV_Tools.BoneDragTool(RV_ScaleBone,
    function(self, si, e, skeleton, bone)
        local base = RV_Tools.BoneEnds(bone, RV_Tools.Posed(si))
        local reach = (e.startVec - base):Mag()
        if reach < RV_Tools.PixelDistance(si, 2) then return false end
        bone.fTempPos:Set(base.x, base.y)
        bone.fTempLength = reach
        bone.fTempScale = bone.fScale
    end,
    function(self, si, e, skeleton, bone)
        local scale = bone.fTempScale * (e.vec - bone.fTempPos):Mag() / bone.fTempLength
        scale = math.max(scale, 0.01)
        RV_Tools.KeyChannel(si, bone.fAnimScale, scale)
        bone.fScale = scale
    end)
