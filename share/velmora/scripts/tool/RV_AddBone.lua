ScriptName = "RV_AddBone"
RV_AddBone = RV_Tools.NewBoneTool("RV_AddBone", "Add Bone",
    "Drag to add a bone from the press to the release; it becomes a child of the selected bone")

-- Bones are laid out in the rest pose: the new bone's keys lie at frame 0.
function RV_AddBone:IsEnabled(si) return si.frame == 0 end

function RV_AddBone:OnMouseDown(si, e)
    self.bone = -1
    self.base = nil
    if RV_Tools.Skeleton(si) == nil then return end
    self.base = RV_Tools.Snapped(si, e.vec)
end

-- The bone is made once the mouse has moved off the press, so a click leaves no bone and no undo
-- step behind; the undo step is still taken before anything changes.
local function MakeBone(self, si, skeleton)
    RV_Tools.BeginEdit(si)
    skeleton:UpdateBoneMatrix(-1)
    local parent = skeleton:SelectedBoneID()
    local bone = skeleton:AddBone(0)
    self.bone = skeleton:BoneID(bone)
    bone.fParent = parent
    local at = self.base
    if parent >= 0 then
        at = RV_Tools.ToParentFrame(skeleton, bone, self.base, false)
    end
    bone.fAnimPos:SetValue(0, at)
    bone.fPos:Set(at.x, at.y)
    skeleton:SelectNone()
    bone.fSelected = true
    return bone
end

-- The bone points from its base to the mouse; its angle is kept relative to its parent's.
function RV_AddBone:OnMouseMoved(si, e)
    local skeleton = RV_Tools.Skeleton(si)
    if skeleton == nil or self.base == nil then return end
    local tip = RV_Tools.Snapped(si, e.vec)
    local d = tip - self.base
    local bone = skeleton:Bone(self.bone)
    if bone == nil then
        if d:Mag() < RV_Tools.PixelDistance(si, 2) then return end
        bone = MakeBone(self, si, skeleton)
    end
    local angle = math.atan2(d.y, d.x)
    local parent = skeleton:Bone(bone.fParent)
    if parent ~= nil then
        local pbase, ptip = RV_Tools.BoneEnds(parent, false)
        local pd = ptip - pbase
        angle = angle - math.atan2(pd.y, pd.x)
    end
    bone.fLength = d:Mag()
    bone.fAnimAngle:SetValue(0, angle)
    bone.fAngle = angle
    RV_Tools.BonesChanged(si, skeleton)
    e.view:DrawMe()
end

function RV_AddBone:OnMouseUp(si, e)
    self:OnMouseMoved(si, e)
    self.bone = -1
    self.base = nil
end
