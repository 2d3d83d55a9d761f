-- Helpers shared by the shipped tools. Loaded before any tool, so every tool script may use
-- RV_Tools without loading anything itself.
RV_Tools = {}

-- n view pixels as a distance between positions (two units span the document's height), for the
-- small thresholds of the tools. PixelToDoc itself measures line widths, one unit per height.
function RV_Tools.PixelDistance(si, n)
    return 2 * si:PixelToDoc(n)
end

-- The layer's vector mesh, or nil on any other kind of layer.
function RV_Tools.VectorMesh(si)
    if si.layer == nil or si.layer:LayerType() ~= QURO.LT_VECTOR then
        return nil
    end
    return si:Mesh()
end

function RV_Tools.IsVectorLayer(si)
    return si.layer ~= nil and si.layer:LayerType() == QURO.LT_VECTOR
end

function RV_Tools.IsBoneLayer(si)
    return si.layer ~= nil and si.layer:LayerType() == QURO.LT_BONE
end

-- The current layer as a 3D layer showing a figure scene, or nil.
function RV_Tools.FigureLayer(si)
    if si.layer == nil or si.layer:LayerType() ~= QURO.LT_3D then
        return nil
    end
    local layer = si:LayerAs3D(si.layer)
    if layer == nil or not layer:IsKorvuLayer() then
        return nil
    end
    return layer
end

-- A drawing tool is usable on a vector layer unless drawing is locked away from frame 0.
function RV_Tools.DrawingEnabled(si)
    return not si:DisableDrawingTools()
end

-- Starting an edit: the undo step is taken at the press, so one undo takes back one drag.
function RV_Tools.PrepUndo(si)
    si.document:PrepUndo(si.layer)
end

function RV_Tools.SetDirty(si)
    si.document:SetDirty()
end

function RV_Tools.BeginEdit(si)
    RV_Tools.PrepUndo(si)
    RV_Tools.SetDirty(si)
end

-- A copy of v, snapped to the grid when the grid is on.
function RV_Tools.Snapped(si, v)
    local out = RV.Vector2:new_local()
    out:Set(v.x, v.y)
    if si.gridOn then
        si:SnapToGrid(out)
    end
    return out
end

function RV_Tools.Vec(x, y)
    local v = RV.Vector2:new_local()
    v:Set(x, y)
    return v
end

-- The point under the mouse is picked; with Shift it is added to (or taken out of) the selection,
-- without Shift an unselected point becomes the only selected one. Returns its id or -1.
function RV_Tools.PickOrSelect(si, e, mesh)
    local id = e.view:PickPoint(e.pt)
    if id < 0 then
        if not e.shiftKey then
            mesh:SelectNone()
        end
        return -1
    end
    local point = mesh:Point(id)
    if e.shiftKey then
        point.fSelected = not point.fSelected
    elseif not point.fSelected then
        mesh:SelectNone()
        point.fSelected = true
    end
    return id
end

-- Stores the points' present positions: at frame 0 as their rest values, at other frames as a key
-- there (the interface takes the document's frame and finds the layer's own).
function RV_Tools.KeyPoints(si)
    si:AddPointKeyframe(si.frame)
end

-- Keys an animated channel at the layer's frame with the given value.
function RV_Tools.KeyChannel(si, channel, value)
    channel:SetValue(si.layerFrame, value)
end

-- The rubber band: a rectangle between the press and the mouse in layer coordinates.
function RV_Tools.BandStart(tool, e)
    tool.band = {x1 = e.startVec.x, y1 = e.startVec.y, x2 = e.vec.x, y2 = e.vec.y}
end

function RV_Tools.BandMove(tool, e)
    if tool.band ~= nil then
        tool.band.x2 = e.vec.x
        tool.band.y2 = e.vec.y
    end
end

-- Selects the points inside the band (adding to the selection with Shift) and ends it.
function RV_Tools.BandSelect(tool, mesh, e)
    local band = tool.band
    tool.band = nil
    if band == nil then
        return
    end
    if not e.shiftKey then
        mesh:SelectNone()
    end
    local x1, x2 = math.min(band.x1, band.x2), math.max(band.x1, band.x2)
    local y1, y2 = math.min(band.y1, band.y2), math.max(band.y1, band.y2)
    for i = 0, mesh:CountPoints() - 1 do
        local p = mesh:Point(i)
        if p.fPos.x >= x1 and p.fPos.x <= x2 and p.fPos.y >= y1 and p.fPos.y <= y2 then
            p.fSelected = true
        end
    end
end

-- Draws a rectangle between two corners given in layer coordinates.
function RV_Tools.DrawBox(g, x1, y1, x2, y2)
    g:DrawLine(x1, y1, x2, y1)
    g:DrawLine(x2, y1, x2, y2)
    g:DrawLine(x2, y2, x1, y2)
    g:DrawLine(x1, y2, x1, y1)
end

function RV_Tools.DrawBand(tool, g)
    local band = tool.band
    if band == nil then
        return
    end
    g:SetColor(0, 0, 255, 160)
    RV_Tools.DrawBox(g, band.x1, band.y1, band.x2, band.y2)
end

-- The tool's options live in its own table under "<tool>.<option>" in the preferences.
function RV_Tools.Options(tool, defaults)
    tool.defaults = defaults
    tool.options = {}
    for key, value in pairs(defaults) do
        tool.options[key] = value
    end
    function tool:LoadPrefs(prefs)
        for key, value in pairs(self.defaults) do
            self.options[key] = prefs:GetBool(self:Name() .. "." .. key, value)
        end
    end
    function tool:SavePrefs(prefs)
        for key, value in pairs(self.options) do
            prefs:SetBool(self:Name() .. "." .. key, value)
        end
    end
    function tool:ResetPrefs()
        for key, value in pairs(self.defaults) do
            self.options[key] = value
        end
    end
end

-- An options bar of check boxes: order lists { key = "fill", label = "Fill" } entries, and each
-- box sends MSG_BASE + its position.
function RV_Tools.CheckBar(tool, order)
    tool.order = order
    function tool:DoLayout(si, layout)
        self.boxes = {}
        for i, entry in ipairs(self.order) do
            local box = RV.GUI.CheckBox(entry.label, QURO.MSG_BASE + i)
            layout:AddChild(box)
            self.boxes[i] = box
        end
    end
    function tool:UpdateWidgets(si)
        if self.boxes == nil then
            return
        end
        for i, entry in ipairs(self.order) do
            self.boxes[i]:SetValue(self.options[entry.key])
        end
    end
    function tool:HandleMessage(si, view, msg)
        local entry = self.order[msg - QURO.MSG_BASE]
        if entry ~= nil and self.boxes ~= nil then
            self.options[entry.key] = self.boxes[msg - QURO.MSG_BASE]:Value()
        end
    end
end

-- Runs draw(g) on the view's graphics in the current layer's coordinates. The view calls a tool's
-- DrawMe with its graphics in world coordinates, while the mouse positions, points and bones a tool
-- keeps are the layer's own. Pens and markers stay in pixels under any matrix.
function RV_Tools.DrawInLayer(si, view, draw)
    local g = view:Graphics()
    local worldFromLayer = RV.Matrix:new_local()
    si.layer:GetFullTransform(si.frame, worldFromLayer, si.document)
    g:Push()
    g:ApplyMatrix(worldFromLayer)
    -- What the view draws after the tool must not inherit the layer's matrix, even from a failure.
    local ok, failure = pcall(draw, g)
    g:Pop()
    if not ok then error(failure, 0) end
end

-- The members every tool has: its name, texts and relevance. A tool shows its marks in the view by
-- a DrawOverlay(si, g) of its own, which draws in the layer's coordinates.
function RV_Tools.NewTool(name, label, description, relevant)
    local tool = {}
    function tool:Name() return name end
    function tool:UILabel() return label end
    function tool:Description() return description end
    function tool:IsRelevant(si) return relevant(si) end
    function tool:DrawMe(si, view)
        if self.DrawOverlay == nil or si.layer == nil then return end
        RV_Tools.DrawInLayer(si, view, function(g) self:DrawOverlay(si, g) end)
    end
    return tool
end

-- A drawing tool (one that makes or deletes points): relevant on vector layers and refused while
-- drawing is locked away from frame 0.
function RV_Tools.NewDrawingTool(name, label, description)
    local tool = RV_Tools.NewTool(name, label, description, RV_Tools.IsVectorLayer)
    function tool:IsEnabled(si) return RV_Tools.DrawingEnabled(si) end
    return tool
end

-- A tool that selects, moves or restyles what a vector layer has: usable at any frame, where it keys
-- what it changes.
function RV_Tools.NewPointTool(name, label, description)
    return RV_Tools.NewTool(name, label, description, RV_Tools.IsVectorLayer)
end

-- Makes one closed curve through the list of positions and, with fill or outline, a shape of it.
-- A curvature given (0: sharp corners) replaces the smooth default at every point. Returns the id
-- of the shape or -1.
function RV_Tools.ClosedCurve(si, mesh, positions, fill, outline, curvature)
    local first = mesh:CountPoints()
    mesh:AddLonePoint(positions[1], si.layerFrame)
    for i = 2, #positions do
        mesh:AppendPoint(positions[i], si.layerFrame)
    end
    local curve = mesh:Curve(mesh:CountCurves() - 1)
    curve.fClosed = true
    if curvature ~= nil then
        for i = 0, curve:CountPoints() - 1 do
            curve:SetCurvature(i, curvature, si.layerFrame)
        end
    end
    mesh:SelectNone()
    for i = first, mesh:CountPoints() - 1 do
        mesh:Point(i).fSelected = true
    end
    RV_Tools.KeyPoints(si)
    if not fill and not outline then
        return -1
    end
    local id = si:CreateShape(fill)
    if id >= 0 then
        local shape = mesh:Shape(id)
        shape.fHasFill = fill
        shape.fHasOutline = outline
    end
    return id
end

-- A tool that drags out a box: make(si, mesh, x1, y1, x2, y2) builds what the box gives, and
-- outline(x1, y1, x2, y2) lists the positions around it, which the drag shows as it goes.
-- Shift keeps the box square.
function RV_Tools.BoxTool(tool, make, outline)
    RV_Tools.Options(tool, {fill = true, outline = true})
    RV_Tools.CheckBar(tool, {{key = "fill", label = "Fill"}, {key = "outline", label = "Outline"}})
    -- The script interface lives for one call only: each call snaps with its own.
    local function Corner(self, si, e)
        local x, y = self.x1, self.y1
        local at = RV_Tools.Snapped(si, e.vec)
        local dx, dy = at.x - x, at.y - y
        if e.shiftKey then
            local side = math.max(math.abs(dx), math.abs(dy))
            dx = dx < 0 and -side or side
            dy = dy < 0 and -side or side
        end
        return x + dx, y + dy
    end
    function tool:OnMouseDown(si, e)
        self.box = nil
        if RV_Tools.VectorMesh(si) == nil then return end
        RV_Tools.BeginEdit(si)
        local start = RV_Tools.Snapped(si, e.vec)
        self.x1, self.y1 = start.x, start.y
        self.box = {self.x1, self.y1, self.x1, self.y1}
    end
    function tool:OnMouseMoved(si, e)
        if self.box == nil then return end
        local x2, y2 = Corner(self, si, e)
        self.box = {self.x1, self.y1, x2, y2}
        e.view:DrawMe()
    end
    function tool:OnMouseUp(si, e)
        local mesh = RV_Tools.VectorMesh(si)
        if self.box == nil or mesh == nil then return end
        local x2, y2 = Corner(self, si, e)
        self.box = nil
        if math.abs(x2 - self.x1) < 1e-6 or math.abs(y2 - self.y1) < 1e-6 then return end
        make(si, mesh, self.x1, self.y1, x2, y2)
    end
    -- An undo or redo ended the drag: no box is made.
    function tool:CancelDrag(si)
        self.box = nil
    end
    -- The shape to be: a light fill when it will be filled, and its outline.
    function tool:DrawOverlay(si, g)
        if self.box == nil then return end
        local around = outline(self.box[1], self.box[2], self.box[3], self.box[4])
        if self.options.fill then
            g:SetColor(0, 0, 255, 64)
            g:BeginShape()
            for i = 1, #around do
                g:AddLine(around[i], around[i % #around + 1])
            end
            g:EndShape()
        end
        g:SetColor(0, 0, 255, 200)
        for i = 1, #around do
            local a, b = around[i], around[i % #around + 1]
            g:DrawLine(a.x, a.y, b.x, b.y)
        end
    end
end

-- Mirrors the selected points about their centre: sx, sy are 1 or -1.
function RV_Tools.FlipSelected(si, sx, sy)
    local mesh = RV_Tools.VectorMesh(si)
    if mesh == nil or si:CountSelectedPoints(true) == 0 then return end
    RV_Tools.BeginEdit(si)
    mesh:PrepMovePoints()
    mesh:ScalePoints(sx, sy, mesh:SelectedCenter())
    RV_Tools.KeyPoints(si)
end

-- ---- Bones ----

-- The view shows the bones posed away from frame 0; the set-up tools work on the rest pose there.
function RV_Tools.Posed(si)
    return si.frame ~= 0
end

-- The skeleton of the current bone layer, or nil.
function RV_Tools.Skeleton(si)
    if not RV_Tools.IsBoneLayer(si) then
        return nil
    end
    return si:Skeleton()
end

-- A tool that works on the bones of a bone layer.
function RV_Tools.NewBoneTool(name, label, description)
    return RV_Tools.NewTool(name, label, description, RV_Tools.IsBoneLayer)
end

-- The matrix that carries a bone's local frame to layer space as the view shows it: posed away from
-- frame 0 (and for the posing tools), the rest pose otherwise. Identity for no bone.
function RV_Tools.BoneFrame(bone, posed)
    local m = RV.Matrix:new_local()
    if bone ~= nil then
        if posed then m:Set(bone.fMovedMatrix) else m:Set(bone.fRestMatrix) end
    end
    return m
end

-- A layer position brought into the frame of the bone's parent (where fAnimPos and fOffset live).
function RV_Tools.ToParentFrame(skeleton, bone, v, posed)
    local m = RV_Tools.BoneFrame(skeleton:Bone(bone.fParent), posed)
    m:Invert()
    local out = RV_Tools.Vec(v.x, v.y)
    m:Transform(out)
    return out
end

-- The base and tip of a bone in layer space.
function RV_Tools.BoneEnds(bone, posed)
    local m = RV_Tools.BoneFrame(bone, posed)
    local base, tip = RV_Tools.Vec(0, 0), RV_Tools.Vec(bone.fLength, 0)
    m:Transform(base)
    m:Transform(tip)
    return base, tip
end

-- Picks the bone under the mouse (the nearest one unless exact), selects it alone unless it is
-- selected already, and with Shift adds it to (or takes it out of) the selection. Returns its id.
function RV_Tools.PickBone(si, e, exact)
    local skeleton = RV_Tools.Skeleton(si)
    if skeleton == nil then return -1 end
    local id = e.view:PickBone(e.pt, e.vec, si.layer, exact)
    local bone = skeleton:Bone(id)
    if bone == nil then
        if not e.shiftKey then skeleton:SelectNone() end
        return -1
    end
    if e.shiftKey then
        bone.fSelected = not bone.fSelected
    elseif not bone.fSelected then
        skeleton:SelectNone()
        bone.fSelected = true
    end
    return id
end

-- The posed values of every bone follow its channels' new keys at once, so the view shows them;
-- posed, the document is evaluated again at the frame, so the shapes bound to the bones follow too.
function RV_Tools.BonesChanged(si, skeleton)
    skeleton:UpdateBoneMatrix(-1)
    RV_Tools.SetDirty(si)
    if RV_Tools.Posed(si) then
        si:SetCurFrame(si.frame)
    end
end

-- A drag on the bones that changes one value of each selected bone (the clicked one is selected
-- first). begin(self, si, e, skeleton, bone) stores what the drag starts from and returns false to
-- leave a bone out; move(self, si, e, skeleton, bone) sets the new value.
function RV_Tools.BoneDragTool(tool, begin, move)
    function tool:OnMouseDown(si, e)
        self.bones = nil
        local skeleton = RV_Tools.Skeleton(si)
        if skeleton == nil then return end
        RV_Tools.PrepUndo(si)
        RV_Tools.PickBone(si, e, false)
        skeleton:UpdateBoneMatrix(-1)
        self.bones = {}
        for id = 0, skeleton:CountBones() - 1 do
            local bone = skeleton:Bone(id)
            if bone ~= nil and bone.fSelected and begin(self, si, e, skeleton, bone) ~= false then
                table.insert(self.bones, id)
            end
        end
        e.view:DrawMe()
    end
    function tool:OnMouseMoved(si, e)
        local skeleton = RV_Tools.Skeleton(si)
        if skeleton == nil or self.bones == nil then return end
        for _, id in ipairs(self.bones) do
            local bone = skeleton:Bone(id)
            if bone ~= nil then move(self, si, e, skeleton, bone) end
        end
        RV_Tools.BonesChanged(si, skeleton)
        e.view:DrawMe()
    end
    function tool:OnMouseUp(si, e)
        self:OnMouseMoved(si, e)
        self.bones = nil
    end
end
