ScriptName = "RV_DrawOval"
RV_DrawOval = RV_Tools.NewDrawingTool("RV_DrawOval", "Draw Oval",
    "Drag to draw an oval (hold Shift for a circle)")

-- n positions evenly round the ellipse inside the box.
local function Ellipse(x1, y1, x2, y2, n)
    local cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
    local rx, ry = math.abs(x2 - x1) / 2, math.abs(y2 - y1) / 2
    local positions = {}
    for i = 0, n - 1 do
        local a = i * 2 * math.pi / n
        positions[#positions + 1] = RV_Tools.Vec(cx + rx * math.cos(a), cy + ry * math.sin(a))
    end
    return positions
end

-- Eight points on the ellipse: the curve's smooth corners round it. The drag shows the ellipse
-- itself, finely enough to look round.
RV_Tools.BoxTool(RV_DrawOval, function(si, mesh, x1, y1, x2, y2)
    RV_Tools.ClosedCurve(si, mesh, Ellipse(x1, y1, x2, y2, 8), RV_DrawOval.options.fill,
        RV_DrawOval.options.outline)
end, function(x1, y1, x2, y2)
    return Ellipse(x1, y1, x2, y2, 32)
end)
