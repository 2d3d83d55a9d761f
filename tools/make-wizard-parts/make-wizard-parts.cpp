// make-wizard-parts: writes the part documents of the character wizard, as document text, into
// the eight catalogue folders:
//
//   make-wizard-parts [output folder]   (default: share/velmora/Character Wizard)
//
// Part documents hold one top-level vector layer per view and side, named as the artwork builder
// looks them up ("Front", "Left Side", "Hair Back 3/4" ...). Shapes use the placeholder colours:
// yellow fill for skin, cyan fill for hair, black outlines for the character's line colour. An
// empty layer ends a name's fallback chain (no eyes in the back views). Part units: hands and feet
// run from their anchor along +y and +x over about two units, heads stand on their anchor about two
// units high, face parts and props are centred on their anchor about one unit across.
// The action document holds one bone layer per view, named "Front" ... "Back", with the wizard's
// skeleton of the reference figure and a wave of the right arm. The output is the same on every run.
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_filestream.h"
#include "src/characterwizard.h"
#include "tools/common/vector_doc.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const rgb_color kSkin{255, 255, 0, 255};  // placeholders the wizard recolours
const rgb_color kHair{0, 255, 255, 255};
const rgb_color kWhite{255, 255, 255, 255};
const rgb_color kBlack{0, 0, 0, 255};
const rgb_color kRed{200, 30, 40, 255};
const rgb_color kPink{230, 120, 140, 255};
const rgb_color kBrown{110, 70, 40, 255};
const rgb_color kBlue{40, 70, 160, 255};

using vectordoc::AddShape;
using vectordoc::Ellipse;
using vectordoc::Folder;
using vectordoc::Points;

using Draw = std::function<void(MeshLayer*, const std::string& view)>;

// One document of layers named names, each drawn by draw (which may leave a layer empty).
void WriteDoc(const std::string& folder, const char* file, const std::vector<std::string>& names,
              const Draw& draw)
{
    QuroDoc doc;
    for (const std::string& name : names) {
        auto* layer = new MeshLayer();
        layer->SetName(name.c_str());
        draw(layer, name);
        doc.AddLayer(layer, true);
    }
    vectordoc::Write(doc, folder + "/" + file, "make-wizard-parts");
}

bool Has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> Sided(const std::vector<std::string>& views)
{
    std::vector<std::string> names;
    for (const char* side : {"Left ", "Right "})
        for (const std::string& view : views)
            names.push_back(side + view);
    return names;
}

// ---- Hands: palm from the wrist along +y, fingers beyond ----

void Hands(const std::string& dir)
{
    const std::vector<std::string> names = Sided({"Front", "Side", "Back"});
    WriteDoc(dir, "Square.vlmr", names, [](MeshLayer* l, const std::string&) {
        AddShape(l, {{-0.6f, 0.0f}, {0.6f, 0.0f}, {0.7f, 1.6f}, {-0.7f, 1.6f}}, kSkin, 0.0f);
        AddShape(l, {{0.6f, 0.3f}, {1.0f, 0.6f}, {0.9f, 0.9f}, {0.55f, 0.8f}}, kSkin, 0.0f);
    });
    WriteDoc(dir, "Simple.vlmr", names, [](MeshLayer* l, const std::string&) {
        AddShape(l, Ellipse(0.0f, 0.9f, 0.6f, 0.9f), kSkin, 0.3f);
    });
    WriteDoc(dir, "Long Fingers.vlmr", names, [](MeshLayer* l, const std::string& view) {
        AddShape(l, Ellipse(0.0f, 0.6f, 0.55f, 0.6f), kSkin, 0.3f);
        const float reach = Has(view, "Side") ? 0.0f : 0.25f;
        for (int f = -1; f <= 1; ++f)
            AddShape(l, Ellipse(f * reach, 1.5f, 0.12f, 0.6f, 6), kSkin, 0.3f);
    });
    WriteDoc(dir, "Female Red Nails.vlmr", names, [](MeshLayer* l, const std::string&) {
        AddShape(l, Ellipse(0.0f, 0.9f, 0.5f, 0.9f), kSkin, 0.3f);
        AddShape(l, Ellipse(0.0f, 1.75f, 0.2f, 0.12f, 6), kRed, 0.3f);
    });
}

// ---- Feet: from the ankle forward along +x ----

void Feet(const std::string& dir)
{
    const std::vector<std::string> names = Sided({"Front", "Side", "Back"});
    WriteDoc(dir, "Bowling Shoes.vlmr", names, [](MeshLayer* l, const std::string& view) {
        const bool side = Has(view, "Side");
        const float length = side ? 1.8f : 0.7f;
        const float back = side ? -0.4f : -0.7f;
        AddShape(l, {{back, 0.3f}, {length, 0.1f}, {length, -0.5f}, {back, -0.5f}}, kBrown, 0.2f);
        AddShape(l, {{back + 0.2f, 0.25f}, {0.4f, 0.2f}, {0.4f, -0.1f}, {back + 0.2f, -0.1f}}, kWhite, 0.0f);
    });
    WriteDoc(dir, "Simple.vlmr", names, [](MeshLayer* l, const std::string& view) {
        const float length = Has(view, "Side") ? 1.0f : 0.5f;
        AddShape(l, Ellipse(length * 0.5f, -0.2f, length, 0.35f), kBlue, 0.3f);
    });
    WriteDoc(dir, "Female Sandals.vlmr", names, [](MeshLayer* l, const std::string& view) {
        const float length = Has(view, "Side") ? 1.5f : 0.6f;
        AddShape(l, Ellipse(length * 0.4f, -0.15f, length * 0.8f, 0.3f), kSkin, 0.3f);
        AddShape(l, {{-0.3f, 0.1f}, {length, 0.0f}, {length, -0.4f}, {-0.3f, -0.4f}}, kRed, 0.1f);
    });
}

// ---- Heads: head outline on the anchor, hair on top ----

const std::vector<std::string> kViews = {"Front", "Front 3/4", "Side", "Back 3/4", "Back"};

std::vector<std::string> HeadNames()
{
    std::vector<std::string> names = kViews;
    for (const std::string& view : kViews)
        names.push_back("Hair " + view);
    return names;
}

// How far the face turns away: 0 front, 0.5 three-quarter, 1 side; the sign follows the view.
float Turn(const std::string& view)
{
    if (Has(view, "3/4"))
        return Has(view, "Back") ? -0.5f : 0.5f;
    return Has(view, "Side") ? 1.0f : 0.0f;
}

void Heads(const std::string& dir)
{
    WriteDoc(dir, "Boy Spiky.vlmr", HeadNames(), [](MeshLayer* l, const std::string& view) {
        if (!Has(view, "Hair")) {
            AddShape(l, Ellipse(0.1f * Turn(view), 1.0f, 0.85f, 1.0f), kSkin, 0.3f);
            return;
        }
        Points spikes;
        for (int i = 0; i <= 6; ++i) {
            const float x = -0.9f + 0.3f * i;
            spikes.push_back(RV_Vector2(x, i % 2 ? 2.35f : 1.75f));
        }
        spikes.push_back(RV_Vector2(0.9f, 1.3f));
        spikes.push_back(RV_Vector2(-0.9f, 1.3f));
        AddShape(l, spikes, kHair, 0.0f);
    });
    WriteDoc(dir, "Woman Curls.vlmr", HeadNames(), [](MeshLayer* l, const std::string& view) {
        if (!Has(view, "Hair")) {
            AddShape(l, Ellipse(0.1f * Turn(view), 1.0f, 0.8f, 1.0f), kSkin, 0.3f);
            return;
        }
        for (int i = 0; i < 5; ++i)
            AddShape(l, Ellipse(-0.8f + 0.4f * i, 1.8f - 0.1f * (i % 2), 0.35f, 0.35f, 6), kHair, 0.3f);
    });
}

// ---- Face parts ----

// Front, three-quarter and side drawn; back views empty, so no face shows from behind.
std::vector<std::string> FaceNames(bool sided)
{
    std::vector<std::string> views = kViews;
    return sided ? Sided(views) : views;
}

bool Hidden(const std::string& view)
{
    return Has(view, "Back");
}

void Eyes(const std::string& dir)
{
    WriteDoc(dir, "Basic Velmora.vlmr", FaceNames(true), [](MeshLayer* l, const std::string& view) {
        if (Hidden(view))
            return;
        const float width = Has(view, "Side") ? 0.3f : 0.4f;
        AddShape(l, Ellipse(0.0f, 0.0f, width, 0.5f), kWhite, 0.3f);
        AddShape(l, Ellipse(0.1f * Turn(view), -0.05f, 0.15f, 0.2f, 6), kBlack, 0.3f);
    });
    WriteDoc(dir, "Cartoon Simple.vlmr", FaceNames(true), [](MeshLayer* l, const std::string& view) {
        if (!Hidden(view))
            AddShape(l, Ellipse(0.0f, 0.0f, 0.2f, 0.3f, 6), kBlack, 0.3f);
    });
}

void Mouths(const std::string& dir)
{
    WriteDoc(dir, "Velmora Boy.vlmr", FaceNames(false), [](MeshLayer* l, const std::string& view) {
        if (Hidden(view))
            return;
        const float half = Has(view, "Side") ? 0.25f : 0.5f;
        AddShape(l, {{-half, 0.1f}, {half, 0.1f}, {0.0f, -0.3f}}, kRed, 0.3f);
    });
    WriteDoc(dir, "Cartoon Red.vlmr", FaceNames(false), [](MeshLayer* l, const std::string& view) {
        if (!Hidden(view))
            AddShape(l, Ellipse(0.0f, 0.0f, Has(view, "Side") ? 0.2f : 0.4f, 0.15f, 6), kPink, 0.3f);
    });
}

void Noses(const std::string& dir)
{
    WriteDoc(dir, "Velmora Basic.vlmr", FaceNames(false), [](MeshLayer* l, const std::string& view) {
        if (Hidden(view))
            return;
        const float t = Turn(view);
        AddShape(l, {{-0.2f, 0.3f}, {0.2f + 0.3f * t, -0.2f}, {-0.25f, -0.25f}}, kSkin, 0.2f);
    });
    WriteDoc(dir, "Round.vlmr", FaceNames(false), [](MeshLayer* l, const std::string& view) {
        if (!Hidden(view))
            AddShape(l, Ellipse(0.0f, 0.0f, 0.3f, 0.3f), kSkin, 0.3f);
    });
}

void HeadProps(const std::string& dir)
{
    WriteDoc(dir, "Cap.vlmr", {"Front", "Side", "Back"}, [](MeshLayer* l, const std::string& view) {
        AddShape(l, Ellipse(0.0f, 0.1f, 0.9f, 0.45f), kBlue, 0.3f);
        if (Has(view, "Side"))
            AddShape(l, {{0.3f, -0.1f}, {1.3f, -0.15f}, {1.2f, -0.3f}, {0.3f, -0.3f}}, kBlue, 0.1f);
    });
}

// ---- Action: the wizard's skeleton per view, the right arm waving ----

void Actions(const std::string& dir)
{
    QuroDoc scratch;
    scratch.SetShape(640, 480);
    // The figure the wizard scales actions from: hips 0.075 either side (the Mannequin's) and legs
    // 0.458 of the height.
    CharacterWizard wizard;
    wizard.InitializeMannequin();
    const float kLegFraction = 0.458f;
    wizard.LegLength.value =
        kLegFraction * (wizard.HeadHeight.value + wizard.TorsoHeight.value) / (1.0f - kLegFraction);
    QuroLayer* top = wizard.InsertCharacter(&scratch, true, DIR_ALL_VIEWS, false, true, true, nullptr);
    auto* views = static_cast<SwitchLayer*>(top);
    QuroDoc doc;
    static const char* const kNames[5] = {"Front", "Front 3/4", "Side", "Back 3/4", "Back"};
    // Frames and raises (radians) of the wave: up, out, in, out, down.
    static const int kFrames[5] = {1, 6, 12, 18, 24};
    static const float kUpper[5] = {0.0f, 2.4f, 2.4f, 2.4f, 0.0f};
    static const float kFore[5] = {0.0f, 0.5f, -0.3f, 0.5f, 0.0f};
    std::vector<BoneLayer*> bonesOfView;
    for (int view = 0; view < 5 && view < views->CountLayers(); ++view)
        bonesOfView.push_back(static_cast<BoneLayer*>(views->Layer(view)));
    const int upper = wizard.fBoneId[CharacterWizard::B_UPPERARM_R];
    const int fore = wizard.fBoneId[CharacterWizard::B_FOREARM_R];
    for (size_t view = 0; view < bonesOfView.size(); ++view) {
        // The skeleton alone: the artwork is not part of an action.
        BoneLayer* bones = bonesOfView[view];
        views->RemoveLayer(bones, false);
        while (bones->CountLayers() > 0) {
            QuroLayer* child = bones->Layer(0);
            bones->RemoveLayer(child, false);
            delete child;
        }
        bones->SetName(kNames[view]);
        M_Skeleton* skeleton = bones->Skeleton();
        const float sign = view >= 3 ? -1.0f : 1.0f;
        for (int k = 0; k < 5; ++k) {
            if (M_Bone* bone = skeleton->GetBone(upper))
                bone->fAnimAngle.SetValue(kFrames[k], bone->fAnimAngle.GetValue(0) + sign * kUpper[k]);
            if (M_Bone* bone = skeleton->GetBone(fore))
                bone->fAnimAngle.SetValue(kFrames[k], bone->fAnimAngle.GetValue(0) + sign * kFore[k]);
        }
        doc.AddLayer(bones, true);
    }
    scratch.RemoveLayer(top, false);
    delete top;
    vectordoc::Write(doc, dir + "/Wave.vlmr", "make-wizard-parts");
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : "share/velmora/Character Wizard";
    mkdir(root.c_str(), 0755);
    struct stat info;
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "make-wizard-parts: cannot make the folder %s\n", root.c_str());
        return 1;
    }
    Hands(Folder(root, "Hands"));
    Feet(Folder(root, "Feet"));
    Heads(Folder(root, "Heads"));
    Eyes(Folder(root, "Eyes"));
    Mouths(Folder(root, "Mouths"));
    Noses(Folder(root, "Noses"));
    HeadProps(Folder(root, "Head Props"));
    Actions(Folder(root, "Actions"));
    return 0;
}
