// The script interface a layer script gets in the command-line render: the frame being rendered.
#include "scene_text.h"
#include "velmora_run.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using velmoratest::Result;
using velmoratest::Sandbox;

TEST(ScriptInterfaceRender, LayerScriptSeesTheRenderedFrame)
{
    Sandbox box;
    box.Write("ls.lua", "function LayerScript(si) print(si.frame, si.layerFrame) end\n");
    std::string scene = velmoratest::SceneText(41, 30, 1, 10);
    const std::string name = "\tname \"Box\"\n";
    const size_t at = scene.find(name);
    // Must stop here: npos plus the name's length would wrap round to a small offset and put the
    // script line in the header.
    ASSERT_NE(at, std::string::npos);
    scene.insert(at + name.size(), "\tlayer_script \"" + box.File("ls.lua") + "\"\n");
    box.Write("doc.vlmr", scene);
    std::filesystem::create_directories(box.File("out"));

    // Frame 3 is inside the range 1 to 10 but not its start, so a script that saw the first frame
    // would print 1.
    const Result r = box.Run({"-r", "-f", "png", "-start", "3", "-end", "3", "-o", "out/f.png", "doc.vlmr"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Lua's print puts a tab between its arguments.
    EXPECT_NE(r.err.find("3\t3\n"), std::string::npos) << r.err;
    EXPECT_EQ(box.Files("out").size(), 1u);
}

}  // namespace
