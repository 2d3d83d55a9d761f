// A script's ImportEPS in the document window: the artwork becomes a new vector layer, the script's
// layer, exactly as File > Import makes it; files that give nothing leave the document alone.
#include "src/scripting/rv_pkg_quro.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_message.h"
#include "src/quro_messagecodes.h"
#include "tests/src/app_window_fixture.h"
#include "tests/src/script_call.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Statement-form artwork: a red filled square and an outlined triangle beside it.
const char kArtwork[] =
    "%!PS-Adobe-3.0 EPSF-3.0\n"
    "%%BoundingBox: 0 0 300 100\n"
    "%%BeginSetup\n"
    "%%EndSetup\n"
    "0 1 1 0 k\n"
    "0 0 m\n100 0 l\n100 100 l\n0 100 l\nf\n"
    "0 0 0 1 K\n2 w\n"
    "150 0 m\n250 0 l\n200 90 l\ns\n"
    "%%EOF\n";

class ScriptImportTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        fWnd = OpenWindow();
        ASSERT_NE(fWnd->Doc(), nullptr);
    }
    QuroDoc* Doc() const { return fWnd->Doc(); }
    std::string Write(const char* name, const std::string& text)
    {
        const std::string path = fFolder.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs si:ImportEPS(path) in the application's interpreter; si.layer afterwards.
    QuroLayer* ImportByScript(const std::string& path)
    {
        ScriptInterface si(Doc(), nullptr);
        EXPECT_EQ(CallScript(&si, "si:ImportEPS(\"" + path + "\")"), "");
        return si.fLayer;
    }
    // The layer's saved text without its random seed, which every new layer draws afresh.
    static std::string Saved(QuroLayer* layer)
    {
        RV_MemStream stream;
        stream.OpenWrite();
        layer->Save(&stream);
        std::string text(stream.RawData(), stream.FileSize());
        const size_t seed = text.find("\trandom_num ");
        if (seed != std::string::npos)
            text.erase(seed, text.find('\n', seed) - seed);
        return text;
    }

    TestQuroWnd* fWnd = nullptr;
};

}  // namespace

TEST_F(ScriptImportTest, TheArtworkBecomesTheScriptsLayerAsFileImportMakesIt)
{
    const std::string path = Write("art.eps", kArtwork);
    const int layers = Doc()->CountLayers();
    const int undoSteps = Doc()->CountUndoSteps();
    Doc()->SetDirty(false);

    QuroLayer* imported = ImportByScript(path);
    ASSERT_EQ(Doc()->CountLayers(), layers + 1);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported, Doc()->SelLayer());
    ASSERT_EQ(imported->LayerType(), QuroLayer::LT_VECTOR);
    EXPECT_STREQ(imported->Name(), "art.eps");
    M_Mesh* mesh = static_cast<MeshLayer*>(imported)->Mesh();
    ASSERT_EQ(mesh->GetNumShapes(), 2);
    const rgb_color fill = mesh->GetShape(0)->fMyStyle.fFillCol.GetValue(0).AsColorStruct();
    EXPECT_EQ((std::vector<int>{fill.r, fill.g, fill.b}), (std::vector<int>{255, 0, 0}));
    EXPECT_TRUE(mesh->GetShape(0)->fHasFill);
    EXPECT_FALSE(mesh->GetShape(0)->fHasOutline);
    EXPECT_TRUE(mesh->GetShape(1)->fHasOutline);
    EXPECT_EQ(mesh->GetNumPoints(), 7);
    // Scaled to fit: the artwork is 300 wide, so it spans -1 ... 1 across.
    float left = 10.0f, right = -10.0f;
    for (int i = 0; i < mesh->GetNumPoints(); ++i) {
        left = std::min(left, mesh->GetPoint(i)->fAnimPos.GetValue(0).x);
        right = std::max(right, mesh->GetPoint(i)->fAnimPos.GetValue(0).x);
    }
    EXPECT_FLOAT_EQ(left, -1.0f);
    EXPECT_FLOAT_EQ(right, 1.0f);
    EXPECT_TRUE(Doc()->IsDirty());
    EXPECT_EQ(Doc()->CountUndoSteps(), undoSteps);

    // File > Import of the same file makes the same layer.
    RV_Message message(kImportArtworkMsg);
    message.Set("path", path.c_str());
    fWnd->SendMessage(&message);
    ASSERT_EQ(Doc()->CountLayers(), layers + 2);
    QuroLayer* byMenu = Doc()->SelLayer();
    ASSERT_NE(byMenu, imported);
    EXPECT_EQ(Saved(byMenu), Saved(imported));
}

TEST_F(ScriptImportTest, AFileThatGivesNothingLeavesTheDocument)
{
    QuroLayer* selected = Doc()->SelLayer();
    const int layers = Doc()->CountLayers();
    const std::string empty = Write("empty.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%EOF\n");
    for (const std::string& path : {empty, fFolder.File("missing.eps"), fFolder.Path()}) {
        EXPECT_EQ(ImportByScript(path), selected) << path;
        EXPECT_EQ(Doc()->CountLayers(), layers) << path;
        EXPECT_EQ(Doc()->SelLayer(), selected) << path;
    }
}
