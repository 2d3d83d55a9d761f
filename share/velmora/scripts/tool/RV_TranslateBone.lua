ScriptName = "RV_TranslateBone"
RV_TranslateBone = RV_Tools.NewBoneTool("RV_TranslateBone", "Transform Bone",
    "Drag to move the clicked bone and the selected bones")

RV_Tools.BoneDragTool(RV_TranslateBone,
    function(self, si, e, skeleton, bone)
        -- A bone whose ancestor moves goes with it already.
        if skeleton:IsAncestorSelected(skeleton:BoneID(bone)) then return false end
        local base = RV_Tools.BoneEnds(bone, RV_Tools.Posed(si))
        bone.fTempPos:Set(base.x, base.y)
    end,
    function(self, si, e, skeleton, bone)
        local posed = RV_Tools.Posed(si)
        local d = RV_Tools.Snapped(si, e.vec) - RV_Tools.Snapped(si, e.startVec)
        local target = RV_Tools.Vec(bone.fTempPos.x + d.x, bone.fTempPos.y + d.y)
        local pos = RV_Tools.ToParentFrame(skeleton, bone, target, posed)
        if posed then
            pos = pos - bone.fOffset
        end
        RV_Tools.KeyChannel(si, bone.fAnimPos, pos)
        bone.fPos:Set(pos.x, pos.y)
    end)
