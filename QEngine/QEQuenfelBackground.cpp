// The background and atmosphere graphs of the render bridge: their two holder props, the fixed
// nodes of the background graph (colour, black, picture, movie), the scene's colour and picture
// pushed into the graph and back, the fit of a picture or movie to the view, and the switch of the
// background for one render by the render-on choice.
#include "Base/BRect.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDocBlockCmds.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"

#include <cstring>
#include <string>

namespace {
const char* const kQEQuenfelBackgroundSrc = "QEngine/QEQuenfelBackground.cpp";

// Yields null at the first missing link: no holder, no material, or a material without a tree. The
// lookup helpers below accept null in turn, so callers chain them and test just the final result.
QEQuenfelShaderTree* GraphOf(QEActor3D* holder)
{
    MEMaterial* material = holder != nullptr ? holder->GetMaterialPtr() : nullptr;
    return material != nullptr ? static_cast<QEQuenfelShaderTree*>(material->mShaderTree) : nullptr;
}

// Null stands for both a missing tree and an absent name; a negative index is how the tree reports
// that nothing matched.
QEQuenfelShaderNode* ByInternal(QEQuenfelShaderTree* tree, const char* name)
{
    const int i = tree != nullptr ? tree->NodeIndexFromInternalName(name) : -1;
    return i >= 0 ? tree->Node(i) : nullptr;
}

// Matches the external name, which is stored apart from the internal one. The two agree for nodes
// made by QEEnsureBGShaderTreeNodes, which sets both to the same text.
QEQuenfelShaderNode* ByExternal(QEQuenfelShaderTree* tree, const char* name)
{
    const int i = tree != nullptr ? tree->NodeIndexFromExternalName(name) : -1;
    return i >= 0 ? tree->Node(i) : nullptr;
}

QEQuenfelInput* In(QEQuenfelShaderNode* node, const char* name)
{
    return node != nullptr ? node->InputByInternalName(name) : nullptr;
}

// Writes the value straight into the input without marking the node as modified, and does nothing
// if the node or the input is missing. A caller that needs the change flagged has to call
// SetModified itself.
void SetFirst(QEQuenfelShaderNode* node, const char* name, float value)
{
    if (QEQuenfelInput* input = In(node, name))
        input->mValues[0] = value;
}

// A hidden prop holding one material named by a string-table text.
QEActor3D* MakeHolder(QEScene* scene, int minor, const char* internalName)
{
    if (scene == nullptr)
        return nullptr;
    // The cast gives null both when nothing was created and when the object is not a QEProp. The
    // caller then keeps a null holder, and the next UpdateBGShaderFromKorvu tries again.
    auto* prop = dynamic_cast<QEProp*>(QEScene::CreateObject(0xc0006, scene, scene->mHandler));
    if (prop == nullptr)
        return nullptr;
    prop->IProp();
    prop->mFlags |= kActorCustomMaterial;  // the holder's material is its own
    BString name;
    // The visible name and the material name come from the string table, while the internal name
    // is the fixed argument. If the table or the text is absent, the internal name serves for all
    // three, so the holder is still made.
    if (gXMLStringRes == nullptr || !gXMLStringRes->GetStringRes(85, minor, name, false, false)) {
        PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
        name = internalName;
    }
    std::string text = name.c_str();
    prop->AddNewMaterialName(text.data());
    prop->SetName(text.c_str());
    prop->SetInternalName(internalName);
    return prop;
}
}  // namespace

// Can be run repeatedly on the same graph: nodes that exist are kept and missing ones are added.
// The two flat colours are written again on each run, whereas the picture and movie nodes are just
// created here and get no values.
void QEEnsureBGShaderTreeNodes(QEQuenfelShaderTree* tree, QEQuenfelShaderNode* root,
                               QEQuenfelInterface* bridge)
{
    if (bridge == nullptr || tree == nullptr)
        return;
    if (root == nullptr) {
        PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
        return;
    }
    float r = 0, g = 0, b = 0;
    QE_GetBackgroundColor(bridge->mScene, &r, &g, &b);
    const struct {
        const char* kind;
        const char* name;
        int x, y;
    } nodes[] = {{"simple_color", "BG Color", 270, 10},
                 {"simple_color", "Black", 270, 110},
                 {"image_map", "BG Picture", 270, 180},
                 {"movie", "BG Movie", 270, 280}};
    for (const auto& n : nodes) {
        // The search goes by internal name, so a node whose external name has changed is still
        // found and no second one is added.
        QEQuenfelShaderNode* node = ByInternal(tree, n.name);
        const bool created = node == nullptr;
        if (created) {
            node = QEQuenfelInterface::CreateShaderNode(n.kind);
            if (node == nullptr) {
                PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
                // One kind that cannot be created does not stop the rest; the loop goes on to the
                // next entry.
                continue;
            }
            node->SetInternalName(n.name);
            node->SetExternalName(n.name);
            tree->AddNode(node);
            node->SetLoc(n.x, n.y);
        }
        // The scene's colour is copied in on each run, not just on creation, so an existing node
        // also follows a colour change.
        if (std::strcmp(n.name, "BG Color") == 0) {
            if (QEQuenfelInput* colour = In(node, "Color")) {
                colour->SetColor(r, g, b);
                node->SetModified(true, 1 | 2, false);
            }
            // The root is linked to the colour node just once, when that node is created. Doing it
            // on each run would throw away a later link to the picture, the movie or another node.
            if (created) {
                QEQuenfelInput* rootColour = In(root, "Color");
                if (rootColour == nullptr) {
                    PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
                } else {
                    rootColour->SetColor(1, 1, 1);
                    root->SetModified(true, 1 | 2, false);
                    rootColour->mLinkedNode = node;
                }
            }
        } else if (std::strcmp(n.name, "Black") == 0) {
            if (QEQuenfelInput* colour = In(node, "Color")) {
                colour->SetColor(0, 0, 0);
                node->SetModified(true, 1 | 2, false);
            }
        }
    }
}

// Pushes the scene's colour into the background graph, making the two holders first if needed.
// Both materials are updated at the end even when the graph has no "Background" root and the
// colour step was skipped.
void QEQuenfelInterface::UpdateBGShaderFromKorvu()
{
    // True while UpdateKorvuWithBGShader is setting the scene's colour. Without this return, the
    // change it makes would come straight back into the graph it was read from.
    if (mUpdatingScene)
        return;
    QEScene* scene = mScene != nullptr ? mScene : QEScene::msCurrentScene;
    // Holders are made on first use and then kept. A null left by a failed attempt is harmless
    // below, since GraphOf accepts it and the material updates test for it.
    if (mBackgroundHolder == nullptr)
        mBackgroundHolder = MakeHolder(scene, 75, "Background");
    if (mAtmosphereHolder == nullptr)
        mAtmosphereHolder = MakeHolder(scene, 76, "Atmosphere");
    QEQuenfelShaderTree* graph = GraphOf(mBackgroundHolder);
    if (QEQuenfelShaderNode* root = ByInternal(graph, "Background")) {
        // Has to come before the lookup of "BG Color", because on a new graph this call is what
        // adds that node.
        QEEnsureBGShaderTreeNodes(graph, root, this);
        QEQuenfelShaderNode* colour = ByInternal(graph, "BG Color");
        if (colour == nullptr) {
            PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
        } else if (QEQuenfelInput* input = In(colour, "Color")) {
            float r = 0, g = 0, b = 0;
            QE_GetBackgroundColor(mScene, &r, &g, &b);
            input->SetColor(r, g, b);
            colour->SetModified(true, 1 | 2, false);
        }
    }
    if (mBackgroundHolder != nullptr)
        UpdateMaterial(mBackgroundHolder->GetMaterialPtr(), true, mBackgroundHolder);
    if (mAtmosphereHolder != nullptr)
        UpdateMaterial(mAtmosphereHolder->GetMaterialPtr(), true, mAtmosphereHolder);
}

// The opposite direction to UpdateBGShaderFromKorvu: the first three values of the "BG Color" node
// become the scene's red, green and blue. Nothing is written if the root or that node's colour
// input is missing.
void QEQuenfelInterface::UpdateKorvuWithBGShader()
{
    if (mBackgroundHolder == nullptr)
        return;
    // Runs before the values are read, as it also does in WantsSolidBackground and
    // PrepareBackgroundNodesForRender.
    mBackgroundHolder->ApplyParms();
    QEQuenfelShaderTree* graph = GraphOf(mBackgroundHolder);
    QEQuenfelInput* colour = In(ByExternal(graph, "BG Color"), "Color");
    if (ByInternal(graph, "Background") == nullptr || colour == nullptr)
        return;
    // The scene's colour notification would write the colour back while it is being pushed.
    mUpdatingScene = true;
    QE_SetBackgroundColor(mScene, colour->mValues[0], colour->mValues[1], colour->mValues[2]);
    // Must be cleared again, or each later UpdateBGShaderFromKorvu would return at its first test
    // and the graph would stop following the scene.
    mUpdatingScene = false;
}

void QEQuenfelInterface::UpdateKorvuFromSpecialNodes()
{
    UpdateKorvuWithBGShader();
}

// Scales an image to the largest size that fits whole inside the view with its proportions kept,
// and centres it. Does nothing without the named node or with a height of zero or less, which
// would break the division for the ratio.
void QEQuenfelInterface::AdjustBGImageForAspectRatio(const char* nodeName, int32_t width, int32_t height)
{
    QEQuenfelShaderNode* node = ByExternal(GraphOf(mBackgroundHolder), nodeName);
    if (node == nullptr || height <= 0)
        return;
    // Stands in for the view when there is no scene: a square, so the view ratio becomes 1.
    float w = 200, h = 200;
    if (mScene != nullptr) {
        BRect frame;
        mScene->GetViewFrame(&frame);
        w = static_cast<float>(frame.right - frame.left);
        h = static_cast<float>(frame.bottom - frame.top);
    }
    if (!(h != 0.0f))
        return;
    // a is the view's ratio and i the image's. With the view's shorter side taken as 1, the view
    // measures a by 1 when a is above 1, otherwise 1 by 1/a. In each branch below u divided by v
    // equals i, which keeps the image undistorted.
    const float a = w / h, i = static_cast<float>(width) / static_cast<float>(height);
    float u = 1, v = 1;
    // The view is wider than the image, so the height is filled. A 400 by 800 view with a 200 by
    // 800 image gives a = 0.5 and i = 0.25, hence u = 0.5 and v = 2 inside a view of 1 by 2.
    if (a > i) {
        u = a > 1 ? a * (i / a) : i / a;
        v = a > 1 ? 1 : 1 / a;
    } else {
        // The image is at least as wide as the view, so the width is filled. A 1600 by 800 view
        // with a 1600 by 400 image gives a = 2 and i = 4, hence u = 2 and v = 0.5.
        u = a > 1 ? a : 1;
        v = a > 1 ? a / i : (a / i) / a;
    }
    SetFirst(node, "U_Scale", u);
    SetFirst(node, "V_Scale", v);
    // Half of what the scale leaves of 1 goes on each side. A scale of 0.5 gives an offset of
    // 0.25, and a scale of 2 gives -0.5.
    SetFirst(node, "U_Offset", static_cast<float>((1.0 - u) * 0.5));
    SetFirst(node, "V_Offset", static_cast<float>((1.0 - v) * 0.5));
    SetFirst(node, "Auto_Fit", 1);
}

// Relies on the size stored by SetBackgroundPicture, which does not call this itself.
void QEQuenfelInterface::AdjustBGPictForAspectRatio()
{
    AdjustBGImageForAspectRatio("BG Picture", mBGPictureWidth, mBGPictureHeight);
}

void QEQuenfelInterface::AdjustBGMovieForAspectRatio()
{
    AdjustBGImageForAspectRatio("BG Movie", mBGMovieWidth, mBGMovieHeight);
}

// Reports the placement of the current scene's background picture. The outputs stay untouched when
// the root's colour is not linked to an image_map node or that node has no Auto_Fit input, so
// callers should set defaults first. Null output pointers are skipped.
void GetBGImageScaleAndOffset(float* uScale, float* vScale, float* uOffset, float* vOffset)
{
    QEScene* scene = QEScene::msCurrentScene;
    QEQuenfelInterface* bridge = scene != nullptr ? scene->mQuenfelInterface : nullptr;
    QEQuenfelShaderTree* graph = bridge != nullptr ? GraphOf(bridge->mBackgroundHolder) : nullptr;
    QEQuenfelShaderNode* root = graph != nullptr && graph->NumNodes() > 0 ? graph->Node(0) : nullptr;
    QEQuenfelInput* colour = In(root, "Color");
    QEQuenfelShaderNode* picture = colour != nullptr ? colour->mLinkedNode : nullptr;
    if (picture == nullptr || std::strcmp(picture->GetComponentName(), "image_map") != 0)
        return;
    QEQuenfelInput* fit = In(picture, "Auto_Fit");
    float fitValue = 0;
    if (fit == nullptr)
        return;
    // With fitting on, the stored scales are ignored and the neutral placement is reported: scale
    // 1, offset 0. If the value cannot be read, the code goes on to the stored scales.
    if (fit->GetValue(&fitValue) && fitValue != 0.0f) {
        const float values[4] = {1, 1, 0, 0};
        float* outs[4] = {uScale, vScale, uOffset, vOffset};
        for (int k = 0; k < 4; ++k)
            if (outs[k] != nullptr)
                *outs[k] = values[k];
        return;
    }
    const char* names[4] = {"U_Scale", "V_Scale", "U_Offset", "V_Offset"};
    float* outs[4] = {uScale, vScale, uOffset, vOffset};
    for (int k = 0; k < 4; ++k) {
        float value = 0;
        QEQuenfelInput* input = In(picture, names[k]);
        // Each output is independent: one whose input is missing or unreadable keeps the caller's
        // value while the others are still filled.
        if (outs[k] != nullptr && input != nullptr && input->GetValue(&value))
            *outs[k] = value;
    }
}

// True when the root's colour is linked to something other than the "Black" or "BG Color" node, an
// empty link included. The two render choices that force one of those nodes answer false before
// the graph is looked at.
bool QEQuenfelInterface::WantsSolidBackground()
{
    if (gHidLineResolver.renderOnBlack || gHidLineResolver.renderOnBGColor || mBackgroundHolder == nullptr)
        return false;
    mBackgroundHolder->ApplyParms();
    QEQuenfelShaderTree* graph = GraphOf(mBackgroundHolder);
    QEQuenfelInput* colour = In(ByInternal(graph, "Background"), "Color");
    QEQuenfelShaderNode* black = ByExternal(graph, "Black");
    QEQuenfelShaderNode* bgColour = ByExternal(graph, "BG Color");
    // Asks for the same fixed nodes as PrepareBackgroundNodesForRender, so an incomplete graph
    // that would not be switched there gives false here.
    if (colour == nullptr || black == nullptr || bgColour == nullptr ||
        ByExternal(graph, "BG Picture") == nullptr || ByExternal(graph, "BG Movie") == nullptr)
        return false;
    return colour->mLinkedNode != black && colour->mLinkedNode != bgColour;
}

// Saves the root's inputs, then points its colour at the node picked by the render-on choice.
// RestoreBackgroundNodesFromRender undoes this after the render; nodes must not be removed from
// the graph in between, because the old link is kept to be put back.
void QEQuenfelInterface::PrepareBackgroundNodesForRender()
{
    // Cleared first so that each early return below leaves it false, and old saved values cannot
    // be restored by mistake.
    mBGSavedForRender = false;
    if (mBackgroundHolder == nullptr)
        return;
    mBackgroundHolder->ApplyParms();
    QEQuenfelShaderTree* graph = GraphOf(mBackgroundHolder);
    QEQuenfelShaderNode* root = ByInternal(graph, "Background");
    QEQuenfelInput* colour = In(root, "Color");
    QEQuenfelShaderNode* black = ByExternal(graph, "Black");
    QEQuenfelShaderNode* bgColour = ByExternal(graph, "BG Color");
    QEQuenfelShaderNode* picture = ByExternal(graph, "BG Picture");
    QEQuenfelShaderNode* movie = ByExternal(graph, "BG Movie");
    if (colour == nullptr || black == nullptr || bgColour == nullptr || picture == nullptr ||
        movie == nullptr)
        return;
    QEScene* current = QEScene::msCurrentScene;
    QEQuenfelInput* frame = In(movie, "Frame_Number");
    // The node's frame count starts one higher than the movie time, so time 0 becomes frame 1. A
    // missing movie raises the assert but does not stop the switch. This value is not among those
    // saved and restored.
    if (frame != nullptr && current != nullptr && current->mMovie != nullptr)
        frame->mValues[0] = static_cast<float>(current->mMovie->MovieTime() + 1);
    else
        PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
    QEQuenfelInput* diffuse = In(root, "Diffuse_Color");
    QEQuenfelInput* highlight = In(root, "Highlight_Color");
    if (diffuse == nullptr || highlight == nullptr)
        return;
    // Set before the choice is made, so a render that leaves the graph unchanged can still be
    // followed by a restore, which then writes back the same values.
    mBGSavedForRender = true;
    for (int c = 0; c < 3; ++c) {
        mBGSavedDiffuse[c] = diffuse->mValues[c];
        mBGSavedHighlight[c] = highlight->mValues[c];
        mBGSavedColour[c] = colour->mValues[c];
    }
    mBGSavedLink = colour->mLinkedNode;
    QEQuenfelShaderNode* shown = nullptr;
    // Black wins over the background colour, and both win over the picture choice when several
    // flags are set.
    if (gHidLineResolver.renderOnBlack)
        shown = black;
    else if (gHidLineResolver.renderOnBGColor)
        shown = bgColour;
    else if (gHidLineResolver.renderOnBGPict && current != nullptr) {
        // A loaded movie takes precedence over a picture. With neither, shown stays null and the
        // graph is left alone even though the picture choice is on.
        const bool movieLoaded = current->mMovie != nullptr && current->mMovie->mBGMovie != nullptr;
        if (movieLoaded || current->mHasBackgroundPicture)
            shown = movieLoaded ? movie : picture;
    }
    if (shown == nullptr)
        return;  // the background shader renders as the user made it
    colour->mLinkedNode = shown;
    colour->SetColor(1, 1, 1);
    // With diffuse and highlight at zero, the root's own settings for them add nothing to the
    // chosen node. Both were saved above.
    diffuse->SetColor(0, 0, 0);
    highlight->SetColor(0, 0, 0);
    if (gHidLineResolver.renderOnBlack)
        root->SetModified(true, 1 | 2, false);
}

void QEQuenfelInterface::RestoreBackgroundNodesFromRender()
{
    if (!mBGSavedForRender) {
        PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
        return;
    }
    // Cleared before the lookups, so one save serves one restore; a second call without a new
    // prepare raises the assert.
    mBGSavedForRender = false;
    QEQuenfelShaderNode* root = ByInternal(GraphOf(mBackgroundHolder), "Background");
    QEQuenfelInput* colour = In(root, "Color");
    QEQuenfelInput* diffuse = In(root, "Diffuse_Color");
    QEQuenfelInput* highlight = In(root, "Highlight_Color");
    if (colour == nullptr || diffuse == nullptr || highlight == nullptr)
        return;
    diffuse->SetColor(mBGSavedDiffuse[0], mBGSavedDiffuse[1], mBGSavedDiffuse[2]);
    highlight->SetColor(mBGSavedHighlight[0], mBGSavedHighlight[1], mBGSavedHighlight[2]);
    colour->SetColor(mBGSavedColour[0], mBGSavedColour[1], mBGSavedColour[2]);
    colour->mLinkedNode = mBGSavedLink;
}

// Entry point for code that holds just a scene. When the colour change comes from
// UpdateKorvuWithBGShader, the mUpdatingScene test makes this call end without effect.
void QE_UpdateQuenfelBackgroundColor(QEScene* scene)
{
    if (scene != nullptr && scene->mQuenfelInterface != nullptr)
        scene->mQuenfelInterface->UpdateBGShaderFromKorvu();
}

// A non-null path shows that picture as the background; a null path clears it and goes back to the
// colour node. The path is recorded even when the graph turns out to be missing.
void QEQuenfelInterface::SetBackgroundPicture(const char* path, int width, int height, bool autoFit)
{
    if (mBackgroundHolder == nullptr)
        return;
    mBGPicturePath = path != nullptr ? path : "";
    QEQuenfelShaderTree* graph = GraphOf(mBackgroundHolder);
    if (graph == nullptr)
        return;
    QEQuenfelShaderNode* picture = ByExternal(graph, "BG Picture");
    if (picture == nullptr) {
        QEScene* current = QEScene::msCurrentScene;
        picture = current != nullptr && current->mQuenfelInterface != nullptr
                      ? QEQuenfelInterface::CreateShaderNode("image_map")
                      : nullptr;
        if (picture == nullptr) {
            PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
            return;
        }
        picture->SetLoc(270, 180);
        // Named before it joins the graph, so that the new name does not clash with a node already
        // there.
        graph->GiveNodeUniqueName(picture);
        graph->AddNode(picture);
    }
    QEQuenfelInput* source = In(picture, "Image_Source");
    if (source == nullptr) {
        PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
        return;
    }
    QEQuenfelShaderNode* root = graph->NumNodes() > 0 ? graph->Node(0) : nullptr;
    if (path != nullptr) {
        source->SetTheString(path);
        if (gTextureHandler != nullptr)
            gTextureHandler->AddTextureMap(path, nullptr, false);
        // Kept for AdjustBGPictForAspectRatio. Clearing the picture leaves the last size in place.
        mBGPictureWidth = width;
        mBGPictureHeight = height;
        SetFirst(picture, "Image_Mapped", 1);
        float r = 0, g = 0, b = 0;
        QE_GetBackgroundColor(mScene, &r, &g, &b);
        if (QEQuenfelInput* background = In(picture, "Background"))
            background->SetColor(r, g, b);
        // False leaves the input as it was; it does not switch fitting off.
        if (autoFit)
            SetFirst(picture, "Auto_Fit", 1);
        // This link is what makes the picture the background; until then the node merely sits in
        // the graph.
        if (QEQuenfelInput* colour = In(root, "Color"))
            colour->mLinkedNode = picture;
        UpdateKorvuTextures(root);
        graph->SetModified(true, 15);
        return;
    }
    // Only the text goes: the load-pending flag stays as it is.
    const bool pending = source->mTextUsable;
    source->SetTheString("");
    source->mTextUsable = pending;
    if (QEQuenfelShaderNode* colourNode = ByInternal(graph, "BG Color")) {
        if (QEQuenfelInput* colour = In(root, "Color"))
            colour->mLinkedNode = colourNode;
        graph->SetModified(true, 3);
    }
}

// Unlike SetBackgroundPicture, this ignores a null path rather than clearing, and does not create
// the node if it is missing.
void QEQuenfelInterface::SetBackgroundMovie(const char* path, int width, int height)
{
    if (mBackgroundHolder == nullptr || path == nullptr)
        return;
    mBGMoviePath = path;
    QEQuenfelShaderTree* graph = GraphOf(mBackgroundHolder);
    QEQuenfelShaderNode* movie = ByExternal(graph, "BG Movie");
    if (movie == nullptr)
        return;
    QEQuenfelInput* source = In(movie, "Video_Source");
    if (source == nullptr) {
        PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
        return;
    }
    // Setting the path the node already holds ends here, leaving size, link and fit as they are.
    if (std::strcmp(source->GetTheString(), path) == 0)
        return;
    source->SetTheString(path);
    mBGMovieWidth = width;
    mBGMovieHeight = height;
    SetFirst(movie, "Image_Mapped", 1);
    float r = 0, g = 0, b = 0;
    QE_GetBackgroundColor(mScene, &r, &g, &b);
    if (QEQuenfelInput* background = In(movie, "Background"))
        background->SetColor(r, g, b);
    movie->SetModified(true, 3, true);
    movie->UpdateKorvuMaterial();
    QEQuenfelShaderNode* root = graph->NumNodes() > 0 ? graph->Node(0) : nullptr;
    if (QEQuenfelInput* colour = root != nullptr ? root->AmbientColorInput() : nullptr) {
        colour->mLinkedNode = movie;
        root->SetModified(true, 3, true);
    }
    // Comes last because it reads the size stored above and overwrites the node's scales and
    // offsets to match the view.
    AdjustBGMovieForAspectRatio();
}

// Loads the movie named in the graph into the scene's timeline, provided the root's colour is
// linked to the movie node and the source text is not empty.
void QEQuenfelInterface::SyncBackgroundMovie()
{
    QEMovie* timeline = mScene != nullptr ? mScene->mMovie : nullptr;
    QEQuenfelShaderTree* graph = GraphOf(mBackgroundHolder);
    QEQuenfelShaderNode* movie = ByExternal(graph, "BG Movie");
    if (timeline == nullptr || movie == nullptr)
        return;
    QEQuenfelInput* source = In(movie, "Video_Source");
    if (source == nullptr) {
        PB_CallAssert_(kQEQuenfelBackgroundSrc, __LINE__);
        return;
    }
    // The graph cannot be null here, since the movie node was found in it.
    QEQuenfelShaderNode* root = graph->NumNodes() > 0 ? graph->Node(0) : nullptr;
    QEQuenfelInput* colour = In(root, "Color");
    const char* text = source->GetTheString();
    if (text == nullptr || text[0] == '\0' || colour == nullptr || colour->mLinkedNode != movie)
        return;
    // The movie is switched on and the picture off together, and just after a successful load; a
    // failed one leaves both flags unchanged.
    if (timeline->LoadBGMovieFromFullPath(text)) {
        timeline->mBGMovieOn = true;
        gBGPicOn = 0;
    }
}
