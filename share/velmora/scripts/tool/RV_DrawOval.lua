ScriptName = "RV_DrawOval"
RV_DrawOval = RV_Tools.NewDrawingTool("RV_DrawOval", "Draw Oval",
    "Drag to draw an oval (hold Shift for a circle)")

-- Eight points on the ellipse inside the box: the curve's smooth corners round it.
RV_Tools.BoxTool(RV_DrawOval, function(si, mesh, x1, y1, x2, y2)
    local cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
    local rx, ry = math.abs(x2 - x1) / 2, math.abs(y2 - y1) / 2
    local positions = {}
    for i = 0, 7 do
        local a = i * math.pi / 4
        positions[#positions + 1] = RV_Tools.Vec(cx + rx * math.cos(a), cy + ry * math.sin(a))
    end
    RV_Tools.ClosedCurve(si, mesh, positions, RV_DrawOval.options.fill, RV_DrawOval.options.outline)
end, function(x1, y1, x2, y2)
    -- The drag shows the ellipse itself, finely enough to look round.
    local cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
    local rx, ry = math.abs(x2 - x1) / 2, math.abs(y2 - y1) / 2
    local around = {}
    for i = 0, 31 do
        local a = i * math.pi / 16
        around[#around + 1] = RV_Tools.Vec(cx + rx * math.cos(a), cy + ry * math.sin(a))
    end
    return around
end)
