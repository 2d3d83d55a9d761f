ScriptName = "RV_ManipulateBones"
RV_ManipulateBones = RV_Tools.NewBoneTool("RV_ManipulateBones", "Manipulate Bones",
    "Drag a bone's tip to pose it and its parents; at frame 0 the pose is only tried out and not kept")

-- The bones the drag turns: the dragged one and its chain of parents.
local function Chain(skeleton, id)
    local ids = {}
    local bone = skeleton:Bone(id)
    while bone ~= nil and #ids < skeleton:CountBones() do
        table.insert(ids, skeleton:BoneID(bone))
        bone = skeleton:Bone(bone.fParent)
    end
    return ids
end

function RV_ManipulateBones:OnMouseDown(si, e)
    self.bone = -1
    local skeleton = RV_Tools.Skeleton(si)
    if skeleton == nil then return end
    -- At frame 0 the document does not change, so no undo step is taken.
    if si.frame ~= 0 then
        RV_Tools.PrepUndo(si)
    end
    -- The dragged bone is not selected: trying out a pose leaves the document as it was.
    self.bone = e.view:PickBone(e.pt, e.vec, si.layer, false)
    e.view:DrawMe()
end

function RV_ManipulateBones:OnMouseMoved(si, e)
    local skeleton = RV_Tools.Skeleton(si)
    if skeleton == nil or skeleton:Bone(self.bone) == nil then return end
    skeleton:UpdateBoneMatrix(-1)
    skeleton:IKAngleSolver(self.bone, e.vec, 4)
    if si.frame ~= 0 then
        for _, id in ipairs(Chain(skeleton, self.bone)) do
            local bone = skeleton:Bone(id)
            RV_Tools.KeyChannel(si, bone.fAnimAngle, bone.fAngle)
        end
        RV_Tools.SetDirty(si)
        -- The keyed pose evaluated at the frame: the bound shapes follow the bones as they move.
        si:SetCurFrame(si.frame)
    end
    e.view:DrawMe()
end

function RV_ManipulateBones:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.bone = -1
end
