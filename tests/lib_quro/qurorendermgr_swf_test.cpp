// The render manager's SWF frames, read back by swf-parser: each visible layer drawn once in draw
// mode 5, one SWF frame per rendered frame, the frame's items taken off before the next, and the
// document's extra empty frame at the end.
#include "lib_quro/qurorendermgr.h"

#include "lib_quro/m_shape.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/quro_records.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/swf/swf.h"
#include "m_mesh_test_util.h"
#include "rv_base/rv_imageops.h"
#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using swftest::Json;

// A triangle layer that changes over time, so every frame writes its shape anew.
MeshLayer* AddTriangle(QuroDoc& doc, const char* name, float x)
{
    auto* layer = new MeshLayer();
    layer->SetName(name);
    doc.AddLayer(layer, true);
    meshtest::MakeCurve(*layer->Mesh(), {{x, 0.0f}, {x + 0.3f, 0.0f}, {x, 0.3f}}, true);
    meshtest::MakeShape(*layer->Mesh(), {{0, 0}, {0, 1}, {0, 2}})->SetCurFrame(0);
    layer->fRotationX.SetValue(0, 0.0f);
    layer->fRotationX.SetValue(10, 0.0f);
    return layer;
}

size_t Count(const std::vector<const Json*>& tags, const char* type)
{
    size_t n = 0;
    for (const Json* tag : tags)
        n += (*tag)["type"].string == type;
    return n;
}

}  // namespace

TEST(RenderMgrSwf, EachFrameDrawsTheVisibleLayersOnceAndTakesThemOffAfter)
{
    SWF_NEED_PARSER();
    RV_ImageOps::InitAlphaTables();
    for (bool extra : {false, true}) {
        SCOPED_TRACE(extra ? "with the extra frame" : "without the extra frame");
        QuroDoc doc;
        doc.SetShape(64, 48);
        doc.SetExtraSWFFrame(extra);
        AddTriangle(doc, "a", -0.5f);
        MeshLayer* hidden = AddTriangle(doc, "hidden", 0.0f);
        hidden->SetVisible(false);
        AddTriangle(doc, "b", 0.3f);
        RV_BaseImage target;
        ASSERT_EQ(target.Initialize(64, 48, 32), 0);
        SWFMovie_s* movie = newSWFMovie();
        SWFMovie_setDimension(movie, 64, 48);
        QuroRenderOptions options;
        QuroRenderMgr::InitRenderOptions(&options);
        options.fDoc = &doc;
        options.fTarget = &target;
        options.fStartFrame = 1;
        options.fEndFrame = 3;
        options.fSwfMovie = movie;
        int ticks = 0;
        {
            QuroRenderMgr mgr;
            mgr.SetOptions(&options);
            while (mgr.Tick())
                ticks++;
            EXPECT_STREQ(mgr.ErrorMessage(), "");
        }
        // One tick per visible layer and frame, and the frames' ends.
        EXPECT_GE(ticks, 3 * 2);
        TempFolder folder;
        const std::string path = folder.File("frames.swf");
        ASSERT_GT(SWFMovie_save(movie, path.c_str(), 9), 0);
        destroySWFMovie(movie);
        Json swf;
        std::string error;
        ASSERT_TRUE(swftest::ReadSwf(path, swf, error)) << error;
        ASSERT_FALSE(swftest::HasUnparsedTags(swf["tags"]));
        EXPECT_EQ(swf["header"]["frameCount"].Int(), extra ? 4 : 3);
        const std::vector<std::vector<const Json*>> frames = swftest::SplitFrames(swf["tags"]);
        ASSERT_GE(frames.size(), extra ? 5u : 4u);
        for (int f = 0; f < 3; f++) {
            SCOPED_TRACE(f);
            EXPECT_EQ(Count(frames[f], "DefineShape"), 2u) << "the hidden layer is left out";
            EXPECT_EQ(Count(frames[f], "PlaceObject"), 2u);
            EXPECT_EQ(Count(frames[f], "RemoveObject"), f == 0 ? 0u : 2u);
        }
        if (extra) {
            EXPECT_EQ(Count(frames[3], "PlaceObject"), 0u);
            EXPECT_EQ(Count(frames[3], "RemoveObject"), 2u) << "the extra frame is empty";
        } else {
            // Nothing after the last frame takes its shapes away: a one-frame movie stays drawn.
            EXPECT_EQ(Count(frames[3], "RemoveObject"), 0u);
        }
    }
}
