/*
 * Reads and writes a vector layer around its M_Mesh. Open gives OpenSection a handler that takes
 * one word and answers 1 for read, -1 for failure and 0 for a word it does not know. Save writes
 * the settings and then the mesh between the shared start and end of the block. AnimDuration takes
 * the latest key of the layer and its mesh.
 */
#include "lib_quro_v4/meshlayer.h"

#include "lib_quro_v4/quroglobals.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cstring>

namespace quro_v4 {

static_assert(!QuroGlobals::FlexiDefault, "a new vector layer follows no bone");

MeshLayer::MeshLayer()
{
    fParentBone = -1;
}

MeshLayer::~MeshLayer() {}

bool MeshLayer::Open(RV_IoStream& stream)
{
    fMesh.Empty();
    return OpenSection(stream, true, [&](const char* word) {
        const KeywordRow<bool> flags[] = {
            {"noisy_shapes", &fNoisyShapes},
            {"noisy_lines", &fNoisyLines},
            {"animated_noise", &fAnimatedNoise},
        };
        const KeywordRow<int32_t> extra[] = {{"extra_lines", &fExtraLines}};
        if (std::strcmp(word, "noise_values") == 0)
            return stream.ReadFloat(&fNoiseAmp) && stream.ReadFloat(&fNoiseScale) ? 1 : -1;
        if (std::strcmp(word, "cMesh") == 0) {
            // M_Mesh::Load reads the word "cMesh" itself, so the stream goes back to the mark
            // first.
            stream.GoToMark();
            return fMesh.Load(&stream) ? 1 : -1;
        }
        return ReadKeywordRow(stream, word, flags, extra);
    });
}

void MeshLayer::Save(RV_IoStream& s)
{
    SaveBlockStart(s, false);
    ValueLine(s, "noisy_shapes", fNoisyShapes);
    ValueLine(s, "noisy_lines", fNoisyLines);
    ValueLine(s, "animated_noise", fAnimatedNoise);
    ValueLine(s, "noise_amp", fNoiseAmp);
    ValueLine(s, "noise_scale", fNoiseScale);
    ValueLine(s, "extra_lines", fExtraLines);
    s.Tab();
    s.WriteString("mesh");
    s.Newline();
    // M_Mesh::Save cleans up before it writes, so saving can remove stray elements from this
    // layer.
    fMesh.Save(&s, true);
    SaveBlockEnd(s, false);
}

int MeshLayer::AnimDuration()
{
    // Starts from the shared channels, so a layer with an empty mesh still reports their duration.
    int duration = QuroLayer::AnimDuration();
    for (int i = 0; i < fMesh.GetNumPoints(); i++)
        duration = std::max(duration, fMesh.GetPoint(i)->fAnimPos.Duration());
    for (int c = 0; c < fMesh.GetNumCurves(); c++) {
        const M_Curve* curve = fMesh.GetCurve(c);
        for (int p = 0; p < curve->GetNumPoints(); p++) {
            if (const AnimVal* curvature = curve->GetCurvature(p))
                duration = std::max(duration, curvature->Duration());
        }
    }
    for (int i = 0; i < fMesh.GetNumShapes(); i++)
        duration = std::max(duration, fMesh.GetShape(i)->Duration());
    return duration;
}

}  // namespace quro_v4
