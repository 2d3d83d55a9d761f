ScriptName = "RV_RotateBone"
RV_RotateBone = RV_Tools.NewBoneTool("RV_RotateBone", "Rotate Bone",
    "Drag around the clicked bone's base to turn it and the other selected bones (Shift: steps of 45 degrees)")

RV_Tools.BoneDragTool(RV_RotateBone,
    function(self, si, e, skeleton, bone)
        local base = RV_Tools.BoneEnds(bone, RV_Tools.Posed(si))
        bone.fTempPos:Set(base.x, base.y)
        bone.fTempAngle = bone.fAngle
    end,
    function(self, si, e, skeleton, bone)
        local a = e.startVec - bone.fTempPos
        local b = e.vec - bone.fTempPos
        local angle = math.atan2(b.y, b.x) - math.atan2(a.y, a.x)
        if e.shiftKey then
            local step = math.pi / 4
            angle = math.floor(angle / step + 0.5) * step
        end
        angle = bone.fTempAngle + angle
        RV_Tools.KeyChannel(si, bone.fAnimAngle, angle)
        bone.fAngle = angle
    end)
