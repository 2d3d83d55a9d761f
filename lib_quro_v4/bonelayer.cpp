/*
 * Reads and writes a group section that also carries a skeleton; children, group words and shared
 * channels go through GroupLayer, so only the cSkeleton word and the skeleton block are handled
 * here.
 */
#include "lib_quro_v4/bonelayer.h"

#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cstring>

namespace quro_v4 {

BoneLayer::~BoneLayer() {}

bool BoneLayer::Open(RV_IoStream& stream)
{
    DeleteChildren();
    fSkeleton.Empty();
    return OpenSection(stream, true, [&](const char* word) {
        if (std::strcmp(word, "cSkeleton") != 0)
            return ReadGroupWord(stream, word);
        // Load starts from the stream's mark, not from where the word ended; a failed Load is
        // reported as -1.
        stream.GoToMark();
        return fSkeleton.Load(&stream) ? 1 : -1;
    });
}

void BoneLayer::Save(RV_IoStream& s)
{
    SaveBlockStart(s, true);
    SaveGroupLines(s);
    s.Tab();
    s.WriteString("skeleton ");
    s.Newline();
    fSkeleton.Save(&s, true);
    SaveChildren(s);
    SaveBlockEnd(s, true);
}

int BoneLayer::AnimDuration()
{
    int duration = 0;
    for (int i = 0; i < fSkeleton.GetNumBones(); i++) {
        const M_Bone* bone = fSkeleton.GetBone(i);
        duration = std::max(
            {duration, bone->fAnimPos.Duration(), bone->fAnimAngle.Duration(), bone->fAnimScale.Duration()});
    }
    return std::max(duration, GroupLayer::AnimDuration());
}

}  // namespace quro_v4
