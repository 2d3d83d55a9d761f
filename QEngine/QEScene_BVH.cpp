// The scene's BVH operations: a take read and played onto the current figure, and the current
// figure or the whole scene written frame by frame over the timeline.
#include "QEngine/QEScene.h"

#include "Base/BFile.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEBVHData.h"
#include "QEngine/QEBVHWriter.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMovie.h"

#include <vector>

namespace {

// Plays a BVH take onto the current figure and writes the motion of that figure or of the whole
// scene as BVH text. The export starts several passes at the same children in the same order, with
// a different callback each time and one shared BVHWRITECTX: bounds for a single figure, then the
// hierarchy, then one data pass per frame. Hierarchy and data must keep that common order, because
// BVH matches values to channels by position alone. The export moves the movie through its frames
// and sets the starting frame again at the end.
void WriteChildren(QEActor3D* actor, BVHWRITECTX* ctx, void (*write)(void*, void*))
{
    for (int32_t i = 1; actor && actor->mChildList != nullptr && i <= actor->mChildList->Count(); ++i)
        write(actor->mChildList->NthItem(i), ctx);
}

}  // namespace

bool (*QEScene::msOptionKeyDown)() = nullptr;

// Owns the take from the call on and deletes it even when the file cannot be opened. True means
// that the take was read and not refused; without a current figure it is then applied to nothing.
bool QEScene::ImportBVHFile(const char* path, QEBVHData* take, unsigned char swap, int mode,
                            unsigned char quiet)
{
    if (!take)
        return false;
    take->mImportMode = mode;
    // The stored flag is the reverse of the argument: a nonzero swap stores 0.
    take->mSwapXZ = swap ? 0 : 1;
    BFile* file = path ? BFile::OpenFile(path, BFile::kBFileRead, false) : nullptr;
    bool used = file != nullptr;
    if (file) {
        take->ReadBVHFile(file);
        delete file;
        // A refused take has said why; the scene stays as it was.
        used = !take->mRefused;
        if (used && mCurrentFigure)
            mCurrentFigure->UseBVHData(take, msOptionKeyDown != nullptr && msOptionKeyDown() ? 1 : 0, quiet);
    }
    delete take;
    return used;
}

bool QEScene::ExportBVHFile(const char* path, int mode)
{
    // Mode 2 starts at the "UNIVERSE" actor and covers the scene; other modes start at the current
    // figure's root and fail without a figure.
    QEActor3D* top = mode == 2 ? GetActorByInternalName("UNIVERSE")
                               : (mCurrentFigure ? mCurrentFigure->mRootActor : nullptr);
    if (!path || !top || !mMovie)
        return false;
    BFile* file = BFile::OpenFile(path, BFile::kBFileWrite | BFile::kBFileCreate, false);
    if (!file)
        return false;
    // The IK chains stay out of play while the hierarchy and the frames are written.
    const int lastFrame = mMovie->GetNumbFrames() - 1;
    std::vector<QEFigure*> figures;
    if (mode == 2) {
        for (int32_t i = 1; i <= mFigureList.Count(); ++i)
            if (QEFigure* f = mFigureList.NthItem(i))
                figures.push_back(f);
    } else if (mCurrentFigure != nullptr) {
        figures.push_back(mCurrentFigure);
    }
    // Must be matched by TempRestoreInkyParents below for the same figures and frame range.
    for (QEFigure* f : figures)
        f->TempSetNonInkyParents(0, lastFrame, 0, 0, 0);
    BVHWRITECTX ctx;
    ctx.file = file;
    ctx.mode = mode;
    if (mode == 2) {
        ctx.scale = 1.0f;
        ctx.minY = 0.0f;
        ctx.maxY = 1.0f;
    } else {
        ctx.scale = 104.34782f;
        WriteChildren(top, &ctx, bvhCalcBVHBounds);
        // Scales the height to 72 units: bounds 0.5 high give 72 / 0.5 = 144. Bounds without
        // height keep the preset scale, which avoids a division by zero.
        if (ctx.maxY != ctx.minY)
            ctx.scale = 72.0f / (ctx.maxY - ctx.minY);
    }
    const int depth = mode == 2 ? 1 : 0;
    file->printf("HIERARCHY\n");
    if (mode == 2)
        file->printf("ROOT WORLD_ROOT\n{\n\tOFFSET\t0 0 0\n\tCHANNELS 3 Xposition Yposition Zposition\n");
    ctx.depth = depth;
    WriteChildren(top, &ctx, bvhWriteBVHNodes);
    if (mode == 2)
        file->printf("}\n");
    const int frames = mMovie->GetNumbFrames();
    const int fps = mMovie->GetFramesPerSecond();
    file->printf("MOTION\n");
    file->printf("Frames:     %d\n", frames);
    // Seconds per frame: 24 frames per second give 0.041667. A rate of 0 or less falls back to
    // 0.033333.
    file->printf("Frame Time: %f\n", fps > 0 ? 1.0 / fps : 0.033333);
    const float saved = mMovie->GetCurrentFrame();
    for (int frame = 0; frame < frames; ++frame) {
        mMovie->SetCurrentFrame(static_cast<float>(frame), kFrameMarkChanged, kFrameInterpolate,
                                kFrameKeepMaterials);
        ApplySceneParms();
        // Values for the three position channels declared by WORLD_ROOT; without them every later
        // value on the line would shift to the wrong channel.
        if (mode == 2)
            file->printf("0 0 0 ");
        ctx.depth = depth;
        WriteChildren(top, &ctx, bvhWriteBVHData);
        if (mode == 2)
            file->printf("\n");
    }
    mMovie->SetCurrentFrame(saved, kFrameMarkChanged, kFrameInterpolate, kFrameKeepMaterials);
    for (QEFigure* f : figures)
        f->TempRestoreInkyParents(0, lastFrame, 0, 0);
    // The frame is set again now that the parents are restored, so that the scene's parameters are
    // applied with them back in place.
    mMovie->SetCurrentFrame(saved, kFrameMarkChanged, kFrameInterpolate, kFrameKeepMaterials);
    ApplySceneParms();
    const bool closed = file->Close();
    delete file;
    return closed;
}
