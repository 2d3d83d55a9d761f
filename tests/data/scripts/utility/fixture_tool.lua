-- The tools of the tests: named after their script, each records the keys it receives in the
-- global KEYS as "<name>:<key code>;".
function FixtureTool(name)
    local tool = {}
    function tool:Name() return name end
    function tool:Description() return name .. " description" end
    function tool:UILabel() return name .. " label" end
    function tool:OnKeyDown(si, e) KEYS = (KEYS or "") .. name .. ":" .. e.keyCode .. ";" end
    return tool
end
