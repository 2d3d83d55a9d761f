// Pose file headers, the clearing of a figure's keys and the pose-library reader that reposes a
// pose made on another figure:
//
// QEScene::ReadPoseLibraryFile(path)
//   GetKorvuFileFrameCount              target and reference names, frame count
//   reposing wanted and the tool on:    LoadDefaultFig, SetRefFig, SetTargetFig
//   reference current:                  ClearFigureKeysAllLayers, ReadPoseSet (gIOFlags2 1)
//   the figure current:                 ReadPoseSet
//   reference current:                  ReadPoseSet (gIOFlags2 2, IK append), then Apply
#include "QEngine/QEPoseHeader.h"

#include "Base/BArrayString.h"
#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QELayerInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QERepose.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

const char kQEPoseHeaderSrc[] = "QEngine/QEPoseHeader";
const int kHeaderLines = 20;
// The %255s conversions below count on this size: 255 characters and the terminator fill a buffer
// exactly, so the width in those formats has to change together with it.
const int kHeaderLineBuffer = 256;  // 255 characters a line
const int kLayerLineBuffer = 1025;  // 1,024 characters a layer line
// The name on an "addlayer" line starts after the keyword and one separator.
const size_t kLayerNameStart = 9;

// Outputs are optional, so a null buffer is passed over; any other has to hold kHeaderLineBuffer
// bytes, and snprintf cuts a longer word and still terminates it.
void CopyWord(char* out, const char* word)
{
    if (out != nullptr)
        std::snprintf(out, kHeaderLineBuffer, "%s", word);
}

// The names of the "addlayer" lines among the count + 6 lines that follow.
void ReadLayerNames(BFile* file, long long count, BArrayString* layers)
{
    char line[kLayerLineBuffer];
    // The sum is made in long long, so a damaged count near INT_MAX cannot overflow. It bounds the
    // lines looked at, not the names: a count of 2 looks at up to 8 lines.
    for (long long i = 0; i < count + 6; ++i) {
        const int next = file->getc();
        if (next == -1)
            return;
        file->ungetc(next);
        file->readUntilEOL(line, sizeof line, true);
        if (std::strstr(line, "addlayer") == nullptr)
            continue;
        const size_t length = std::strlen(line);
        // The keyword alone has 8 characters and with its separator 9, which leaves no name; an
        // empty entry still goes in, so the list gets one entry for each "addlayer" line.
        if (length <= kLayerNameStart) {
            PB_ASSERT(false, kQEPoseHeaderSrc);
            layers->Add(BString(""));
            continue;
        }
        const char* name = line + kLayerNameStart;
        while (*name == ' ' || *name == '\t')
            ++name;
        layers->Add(BString(name));
    }
}

int QEPoseHeaderCurrentFrame(const QEScene* scene)
{
    return scene->mMovie != nullptr ? static_cast<int>(scene->mMovie->GetCurrentFrame()) : 0;
}

void QEPoseHeaderGoToFrame(QEScene* scene, int frame)
{
    if (scene->mMovie != nullptr)
        scene->mMovie->SetCurrentFrame(static_cast<float>(frame), kFrameUnchanged, kFrameNoInterpolation,
                                       kFrameKeepMaterials);
}

}  // namespace

int GetKorvuFileFrameCount(const char* path, char* targetFigure, char* refFigure, BArrayString* layers)
{
    // Emptied before the file is opened: ReadPoseLibraryFile tests refName[0] without looking at
    // whether the open succeeded.
    CopyWord(targetFigure, "");
    CopyWord(refFigure, "");
    BFile* file =
        path != nullptr ? BFile::OpenFile(path, BFile::kBFileRead, BFile::CompressOutputFiles()) : nullptr;
    if (file == nullptr)
        return 0;
    file->SetDeliverLastLine(true);
    const bool noOutputs = targetFigure == nullptr && refFigure == nullptr && layers == nullptr;
    long frames = 0;
    int layerCount = 0;
    char line[kHeaderLineBuffer];
    char word[kHeaderLineBuffer];
    char value[kHeaderLineBuffer];
    for (int n = 0; n < kHeaderLines && file->bfgets(line, sizeof line); ++n) {
        if (std::sscanf(line, " %255s", word) != 1)
            continue;
        if (std::strcmp(word, "clearFigureKeys") == 0) {
            long count = 0;
            // A line without a readable number leaves the earlier count in place; of several with
            // one, the last wins unless no outputs were asked for.
            if (std::sscanf(line, "%255s %ld", word, &count) == 2)
                frames = count;
            if (noOutputs)
                break;
        } else if (std::strcmp(word, "refFigure") == 0) {
            if (std::sscanf(line, "%255s %255s", word, value) == 2)
                CopyWord(refFigure, value);
        } else if (std::strcmp(word, "targetFigure") == 0) {
            if (std::sscanf(line, "%255s %255s", word, value) == 2)
                CopyWord(targetFigure, value);
        } else if (std::strcmp(word, "includedLayers") == 0 && layers != nullptr) {
            // Ends the header scan when layer names are wanted, so figure names after this line
            // are then not picked up. The file is left just behind the line, where ReadLayerNames
            // goes on.
            if (std::sscanf(line, " %255s %d ", word, &layerCount) != 2)
                layerCount = 0;
            break;
        }
    }
    if (layers != nullptr && layerCount > 0)
        ReadLayerNames(file, layerCount, layers);
    file->Close();
    delete file;
    // Where long has 64 bits, a count such as 3000000000 would not fit an int; it becomes INT_MAX.
    return static_cast<int>(frames < INT_MIN ? INT_MIN : frames > INT_MAX ? INT_MAX : frames);
}

void ClearFigureKeysAllLayers(QEFigure* figure)
{
    if (figure == nullptr)
        return;
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i) {
        QEActor3D* actor = figure->mActorList.NthItem(i);
        BDynamicArray<QESceneObject*>* channels = actor != nullptr ? actor->GetParmList() : nullptr;
        for (int32_t c = 1; channels != nullptr && c <= channels->Count(); ++c) {
            QEParm* channel = dynamic_cast<QEParm*>(channels->NthItem(c));
            if (channel == nullptr)
                continue;
            if (QEInterp* keys = channel->GetInterp()) {
                // Taken before the keys are touched, since the single key has to hold what the
                // channel shows now.
                const float value = channel->GetValue();
                keys->TotalFrames(1);
                keys->SetKeyFrame(0, value);
                keys->SetKeyFlag(keys->FindKeyIndex(0), kKeySpline);
            }
            BDynamicArray<QELayerInterp*>* entries = channel->mLayerInterps;
            // Removal shortens the list, so the walk runs from the end: going up, removing entry 1
            // of 3 would move entry 2 into its place and the next step would miss it. An entry
            // with a layer is removed through that layer, the others directly from the channel.
            for (int32_t e = entries != nullptr ? entries->Count() : 0; e >= 1; --e) {
                QELayerInterp* entry = entries->NthItem(e);
                if (entry != nullptr && entry->mLayer != nullptr)
                    entry->mLayer->RemoveObject(channel);
                else if (entry != nullptr)
                    channel->RemoveLayeredInterpolator(entry);
            }
            PB_ASSERT(entries == nullptr || entries->Count() == 0, kQEPoseHeaderSrc);
        }
    }
}

int QEScene::ReadPoseLibraryFile(const char* path)
{
    QEFigure* figure = mCurrentFigure;
    if (figure == nullptr || path == nullptr)
        return 0;
    char pose[1024];
    BuildPoseSetName(pose, const_cast<char*>(path), nullptr, true);
    char targetName[kHeaderLineBuffer];
    char refName[kHeaderLineBuffer];
    const int frames = GetKorvuFileFrameCount(pose, targetName, refName, nullptr);

    QERepose& tool = QERepose::Inst();
    QEFigure* reference = nullptr;
    // Reposing needs a reference name in the file, a figure whose geometry name differs from the
    // target's, and the tool on. The comparison ignores case, so a pose for "FigA" goes straight
    // onto a figure "figa".
    if (refName[0] != '\0' && strcasecmp(QERepose::GeometryBaseName(figure).c_str(), targetName) != 0 &&
        tool.mEnabled) {
        reference = tool.LoadDefaultFig();
        if (reference != nullptr) {
            tool.SetRefFig(reference);
            tool.SetTargetFig(figure);
        } else {
            // The tool is shared, so a failed load turns reposing off for later poses too; this
            // one is read as a plain pose.
            tool.mEnabled = 0;
        }
    }
    const int frame = QEPoseHeaderCurrentFrame(this);
    if (reference != nullptr) {
        // The reference takes the pose's own keys for it first.
        mCurrentFigure = reference;
        ClearFigureKeysAllLayers(reference);
        // The flag is global, so it is set only around this read; the figure's own read below has
        // to run with 0.
        gIOFlags2 = kIO2Refactor;
        reference->ReadPoseSet(pose, nullptr, 0, 0, 0, 1, 0);
        gIOFlags2 = 0;
        mCurrentFigure = figure;
        QEPoseHeaderGoToFrame(this, frame);
    }
    const int result = figure->ReadPoseSet(pose, nullptr, 0, 0, 0, 1, 0);
    QEPoseHeaderGoToFrame(this, frame);
    if (reference != nullptr) {
        mCurrentFigure = reference;
        gIOFlags2 = kIO2Repose;
        reference->ReadPoseSet(pose, nullptr, 0, 0, kIOAppendIkBlock, 1, 0);
        gIOFlags2 = 0;
        mCurrentFigure = figure;
        QEPoseHeaderGoToFrame(this, frame);
        // A count past the timeline (a damaged header) reposes up to its last frame.
        const long long last = frames < 1 ? frame : static_cast<long long>(frame) + frames - 1;
        const long long timelineEnd = mMovie != nullptr ? mMovie->GetNumbFrames() - 1 : frame;
        tool.mFirstFrame = frame;
        // With frame 10, 30 frames and a timeline of 25, last is 39 and the range ends at 24. The
        // outer max keeps the range from ending before it starts when frame lies past the
        // timeline.
        tool.mLastFrame = static_cast<int32_t>(std::max<long long>(frame, std::min(last, timelineEnd)));
        tool.Apply();
    }
    return result;
}
