ScriptName = "RV_CreateShape"
RV_CreateShape = FixtureTool("RV_CreateShape")

-- Closes the last curve and fills it.
function RV_CreateShape:Run(si)
    RUNS = (RUNS or 0) + 1
    local mesh = si:Mesh()
    if mesh == nil or mesh:CountCurves() == 0 then return end
    mesh:Curve(mesh:CountCurves() - 1).fClosed = true
    mesh:SelectAll()
    si:CreateShape(true)
end
