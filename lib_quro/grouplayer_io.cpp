// GroupLayer's section of the document file: the group's settings, then every child's type and
// section. The bone, switch and particle kinds read and write this section until they have their
// own, so their files stay readable.
//
// Version gate on reading: up to 22 "enable_physics" is a single bool instead of a channel block.
#include "lib_quro/grouplayer.h"

#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_sectionlines.h"
#include "rv_base/rv_iostream.h"

namespace {

const char kGrouplayerIoCodeFile[] = "lib_quro/grouplayer";

void BlockLine(RV_IoStream* s, const char* keyword, AnimChannel& channel)
{
    s->Indent();
    s->WriteString(keyword);
    s->Newline();
    channel.Save(s, true);
}

// How many group sections enclose this layer's (its ancestors while the section is read).
int NestingDepth(const QuroLayer* layer)
{
    int depth = 0;
    for (const QuroLayer* p = layer->Parent(); p; p = p->Parent())
        depth++;
    return depth;
}

}  // namespace

void GroupLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### group layer values", [&] {
        QuroValueLine(stream, "expanded", fExpanded);
        QuroValueLine(stream, "group_mask", static_cast<int>(fGroupMask));
        QuroValueLine(stream, "depth_sort", fDepthSorted);
        QuroValueLine(stream, "distance_sort", fDistanceSorted);
        if (fLayerOrderingEnabled)
            QuroValueLine(stream, "animated_layer_order", true);
        BlockLine(stream, "layer_ordering", fLayerOrdering);
        BlockLine(stream, "enable_physics ", fEnablePhysics);
        stream->Indent();
        stream->WriteString("gravity ");
        stream->WriteVector2(fGravity);
        stream->Newline();
        QuroValueLine(stream, "use_baked_physics", fUseBakedPhysics);
        stream->Newline();
        SaveSubLayers(stream);
    });
}

void GroupLayer::SaveSubLayers(RV_IoStream* stream)
{
    stream->Indent();
    stream->WriteString("### sub-layers");
    stream->Newline();
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* child = static_cast<QuroLayer*>(fLayers[i]);
        QuroValueLine(stream, "layer_type", child->LayerType());
        child->Save(stream);
    }
}

bool GroupLayer::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    BeginSectionLoad();
    const bool ok = LoadSection(stream, kGrouplayerIoCodeFile, 301, [&](RV_String& word) {
        return LoadGroupWord(stream, word, kGrouplayerIoCodeFile);
    });
    FinishSectionLoad();
    return ok;
}

void GroupLayer::BeginSectionLoad()
{
    fLoading = true;
    for (int i = fLayers.Count() - 1; i >= 0; i--)
        delete static_cast<QuroLayer*>(fLayers[i]);
    fLayers.Clear();
    fDrawOrder.Clear();
}

int GroupLayer::LoadGroupWord(RV_IoStream* stream, RV_String& word, const char* codeFile)
{
    auto fail = [&](int check) {
        QuroReadError(stream, codeFile, check);
        return -1;
    };
    auto readBool = [&](bool* v, int check) { return stream->ReadBool(v) ? 1 : fail(check); };
    if (word == "expanded")
        return readBool(&fExpanded, 310);
    if (word == "group_mask")
        return stream->ReadInt(&fGroupMask) ? 1 : fail(311);
    if (word == "depth_sort")
        return readBool(&fDepthSorted, 312);
    if (word == "distance_sort")
        return readBool(&fDistanceSorted, 313);
    if (word == "animated_layer_order")
        return readBool(&fLayerOrderingEnabled, 314);
    if (word == "use_baked_physics")
        return readBool(&fUseBakedPhysics, 315);
    if (word == "gravity")
        return stream->ReadVector2(&fGravity) ? 1 : fail(316);
    if (word == "layer_ordering")
        return fLayerOrdering.Load(stream, false) ? 1 : fail(317);
    if (word == "enable_physics") {
        if (stream->Version() > 22)
            return fEnablePhysics.Load(stream, false) ? 1 : fail(318);
        bool on = false;
        if (!stream->ReadBool(&on))
            return fail(319);
        fEnablePhysics.Clear(0);
        fEnablePhysics.SetValue(0, on);
        return 1;
    }
    if (word == "layer_type") {
        int type = 0;
        if (!stream->ReadInt(&type))
            return fail(320);
        // Each nested group section recurses once; a bound keeps a hostile file off the stack.
        if (type >= LT_GROUP && type <= LT_PARTICLE && NestingDepth(this) + 1 >= kMaxNesting)
            return fail(321);
        QuroLayer* child = CreateLayer(type);
        // The parent is set first so a nested group knows its depth while it reads.
        child->SetParent(this);
        if (!child->Load(stream)) {
            delete child;
            return fail(322);
        }
        // Sorted and set to the frame once the outermost section is complete: doing it after
        // every child of a deeply nested file would visit every subtree once per ancestor.
        child->SetDoc(fDoc);
        fLayers.Add(child);
        return 1;
    }
    return 0;
}

void GroupLayer::FinishSectionLoad()
{
    if (fLayerOrdering.CountKeys() > 1)
        fLayerOrderingEnabled = true;
    fLoading = false;
    FullDepthSort(nullptr);
    const bool nestedInLoading =
        fParent && fParent->IsGroupType() && static_cast<GroupLayer*>(fParent)->fLoading;
    if (!nestedInLoading) {
        const int documentFrame = CurFrame() - TotalTimingOffset();
        for (int i = 0; i < fLayers.Count(); i++)
            static_cast<QuroLayer*>(fLayers[i])->SetCurFrame(documentFrame);
    }
}
