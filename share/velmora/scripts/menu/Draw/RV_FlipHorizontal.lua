ScriptName = "RV_FlipHorizontal"
RV_FlipHorizontal = {}

function RV_FlipHorizontal:Name() return "RV_FlipHorizontal" end
function RV_FlipHorizontal:UILabel() return "Flip Points Horizontal" end
function RV_FlipHorizontal:Description() return "Flips the selected points left to right about their centre" end

function RV_FlipHorizontal:IsEnabled(si)
    return RV_Tools.IsVectorLayer(si) and si:CountSelectedPoints() > 0
end

function RV_FlipHorizontal:Run(si)
    RV_Tools.FlipSelected(si, -1, 1)
end
