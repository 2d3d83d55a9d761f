ScriptName = "RV_DrawRectangle"
RV_DrawRectangle = RV_Tools.NewDrawingTool("RV_DrawRectangle", "Draw Rectangle",
    "Drag to draw a rectangle (hold Shift for a square)")

RV_Tools.BoxTool(RV_DrawRectangle, function(si, mesh, x1, y1, x2, y2)
    local V = RV_Tools.Vec
    RV_Tools.ClosedCurve(si, mesh, {V(x1, y1), V(x2, y1), V(x2, y2), V(x1, y2)},
        RV_DrawRectangle.options.fill, RV_DrawRectangle.options.outline, 0)
end, function(x1, y1, x2, y2)
    local V = RV_Tools.Vec
    return {V(x1, y1), V(x2, y1), V(x2, y2), V(x1, y2)}
end)
