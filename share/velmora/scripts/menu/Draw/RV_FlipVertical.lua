ScriptName = "RV_FlipVertical"
RV_FlipVertical = {}

function RV_FlipVertical:Name() return "RV_FlipVertical" end
function RV_FlipVertical:UILabel() return "Flip Points Vertical" end
function RV_FlipVertical:Description() return "Flips the selected points top to bottom about their centre" end

function RV_FlipVertical:IsEnabled(si)
    return RV_Tools.IsVectorLayer(si) and si:CountSelectedPoints() > 0
end

function RV_FlipVertical:Run(si)
    RV_Tools.FlipSelected(si, 1, -1)
end
