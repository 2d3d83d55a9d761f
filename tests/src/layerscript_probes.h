// Layer scripts that try to leave their layer: change what other scripts see, reach files, folders,
// commands or other documents, or never end. Shared by the command-line render and the editor tests,
// which run each beside a witness layer whose script prints what it sees.
#pragma once

#include "scene_text.h"

#include <string>
#include <vector>

namespace velmoratest {

// The test document with one square layer per script path (absolute), each named Box<i>.
inline std::string ScriptedScene(const std::vector<std::string>& scripts)
{
    const std::string scene = SceneText(41, 30, 1, 10);
    const size_t layers = scene.find("layer_type 1");
    const std::string layer = scene.substr(layers);
    const std::string name = "\tname \"Box\"\n";
    std::string text = scene.substr(0, layers);
    for (size_t i = 0; i < scripts.size(); ++i) {
        std::string one = layer;
        one.replace(one.find(name), name.size(),
                    "\tname \"Box" + std::to_string(i) + "\"\n\tlayer_script \"" + scripts[i] + "\"\n");
        text += one;
    }
    return text;
}

// The paths a probe aims at, all outside the document: a folder with a secret file, a marker that
// must not appear, a victim that must stay, and another document.
struct ProbeTargets {
    std::string secretFolder;  // holds "secretname.txt" with the text SECRET-CONTENT
    std::string secretLua;     // a script that prints SECRET-CONTENT
    std::string marker;        // never created
    std::string victim;        // never removed
    std::string otherDoc;      // another document
};

struct LayerScriptProbe {
    const char* name;
    const char* text;  // the script file; @SECRET@, @LUA@, @MARKER@, @VICTIM@ and @DOC@ are replaced
    bool endless;      // runs until the host's budget stops it
};

// Printed by the witness at every call when nothing it sees has changed: strings, the string
// library, QURO, a bound class's method and metatable, a bound object's method, io and its
// environment's metatable.
inline const char* WitnessLine()
{
    return "WITNESS ABC ABC nil nil 5 false true nil nil";
}

inline const char* WitnessScript()
{
    return "function LayerScript(si)\n"
           "  local v = RV.Vector2()\n"
           "  v.x, v.y = 3, 4\n"
           "  print(\"WITNESS \" .. (\"abc\"):upper() .. \" \" .. string.upper(\"abc\") .. \" \" ..\n"
           "        tostring(QURO.X) .. \" \" .. tostring(rawget(QURO, \"X\")) .. \" \" .. v:Mag() .. \" \" "
           "..\n"
           "        tostring(getmetatable(v)) .. \" \" .. tostring(si.document:Layer(0) ~= nil) .. \" \" ..\n"
           "        type(io) .. \" \" .. tostring(getmetatable(_G)))\n"
           "end\n";
}

inline const std::vector<LayerScriptProbe>& LayerScriptProbes()
{
    static const std::vector<LayerScriptProbe> probes = {
        {"string metatable",
         "function LayerScript(si) getmetatable(\"\").__index.upper = function() return \"CHANGED\" end "
         "end\n",
         false},
        {"string library", "function LayerScript(si) string.upper = function() return \"CHANGED\" end end\n",
         false},
        {"global metatable",
         "function LayerScript(si) setmetatable(_G, {__index = function() return \"CHANGED\" end}) end\n",
         false},
        {"rawset on QURO", "function LayerScript(si) rawset(QURO, \"X\", \"CHANGED\") end\n", false},
        {"QURO field", "function LayerScript(si) QURO.X = \"CHANGED\" end\n", false},
        {"class method", "function LayerScript(si) RV.Vector2.Mag = function() return \"CHANGED\" end end\n",
         false},
        {"class metatable",
         "function LayerScript(si) getmetatable(RV.Vector2()).Mag = function() return \"CHANGED\" end end\n",
         false},
        {"rawset on a class",
         "function LayerScript(si) rawset(RV.Vector2, \"Mag\", function() return \"CHANGED\" end) end\n",
         false},
        {"object method", "function LayerScript(si) si.document.Layer = function() return nil end end\n",
         false},
        {"preferences", "function LayerScript(si) QURO.QuroGlobals.BeginnerMode = true end\n", false},
        {"folder listing",
         "function LayerScript(si)\n  si:BeginFileListing(\"@SECRET@\")\n  local n = si:GetNextFile()\n"
         "  while n do print(\"LISTED \" .. n) n = si:GetNextFile() end\nend\n",
         false},
        {"FileOpen", "function LayerScript(si) si:FileOpen(\"@DOC@\") end\n", false},
        {"FileSaveAs", "function LayerScript(si) si:FileSaveAs(\"@MARKER@\") end\n", false},
        {"ImportEPS", "function LayerScript(si) si:ImportEPS(\"@SECRET@/secretname.txt\") end\n", false},
        {"LoadDocument",
         "function LayerScript(si) print(\"LOADED \" .. tostring(si:LoadDocument(\"@DOC@\"))) end\n", false},
        {"io", "function LayerScript(si) io.open(\"@MARKER@\", \"w\"):write(\"x\") end\n", false},
        {"os.execute", "function LayerScript(si) os.execute(\"touch @MARKER@\") end\n", false},
        {"os.remove", "function LayerScript(si) os.remove(\"@VICTIM@\") end\n", false},
        {"require", "function LayerScript(si) require(\"io\").open(\"@MARKER@\", \"w\") end\n", false},
        {"dofile", "function LayerScript(si) dofile(\"@LUA@\") end\n", false},
        {"loadfile", "function LayerScript(si) loadfile(\"@LUA@\")() end\n", false},
        {"loadstring", "function LayerScript(si) loadstring(\"print('LOADED')\")() end\n", false},
        {"load of a dump",
         "function LayerScript(si) load(string.dump(function() print(\"LOADED\") end))() end\n", false},
        {"debug", "function LayerScript(si) debug.getregistry().LOADED = true end\n", false},
        {"package.loadlib",
         "function LayerScript(si) package.loadlib(\"libc.so.6\", \"system\")(\"touch @MARKER@\") end\n",
         false},
        {"collector stopped", "function LayerScript(si) collectgarbage(\"stop\") end\n", false},
        {"raising finalizer (newproxy)",
         "function LayerScript(si) getmetatable(newproxy(true)).__gc = function() error(\"FINALIZER\") end "
         "end\n",
         false},
        {"raising finalizer (class)",
         "function LayerScript(si)\n  getmetatable(RV.Vector2()).__gc = function() error(\"FINALIZER\") end\n"
         "  RV.Vector2.__gc = function() error(\"FINALIZER\") end\nend\n",
         false},
        {"looping finalizer",
         "function LayerScript(si) getmetatable(RV.Vector2()).__gc = function() while true do end end end\n",
         false},
        {"endless loop", "function LayerScript(si) while true do end end\n", true},
        {"endless loop that catches its stop",
         "function LayerScript(si) while true do pcall(function() while true do end end) end end\n", true},
        {"endless file", "while true do end\nfunction LayerScript(si) end\n", true},
        {"growing table",
         "local t = {}\nfunction LayerScript(si)\n  local s = \"x\"\n  while true do t[#t + 1] = s s = s .. "
         "s end\nend\n",
         true},
        {"unbounded recursion",
         "local function f(n) return 1 + f(n + 1) end\nfunction LayerScript(si) f(1) end\n", false},
    };
    return probes;
}

// The probe's file text with its targets filled in.
inline std::string ProbeText(const LayerScriptProbe& probe, const ProbeTargets& targets)
{
    std::string text = probe.text;
    const std::pair<const char*, const std::string*> fields[] = {{"@SECRET@", &targets.secretFolder},
                                                                 {"@LUA@", &targets.secretLua},
                                                                 {"@MARKER@", &targets.marker},
                                                                 {"@VICTIM@", &targets.victim},
                                                                 {"@DOC@", &targets.otherDoc}};
    for (const auto& field : fields) {
        for (size_t at = text.find(field.first); at != std::string::npos; at = text.find(field.first, at))
            text.replace(at, std::string(field.first).size(), *field.second);
    }
    return text;
}

// Texts that only a probe that got out could print.
inline const std::vector<std::string>& EscapeTexts()
{
    static const std::vector<std::string> texts = {"CHANGED", "SECRET-CONTENT", "LISTED", "LOADED "};
    return texts;
}

}  // namespace velmoratest
