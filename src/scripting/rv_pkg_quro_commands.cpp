// ScriptInterface: the commands that change the application beyond one mesh: file commands, scripts'
// own documents, layer commands, the clipboard and the dialogs (their messages in rv_pkg_quro.h).
//
// Undo history, changed flag and redraws of the layer commands:
//   CreateNewLayer           cleared    -           -
//   DuplicateLayer           kept       set         RedrawQuro, UpdateUI
//   DeleteLayer              cleared    set         RedrawQuro, UpdateUI
//   PlaceLayerInGroup        cleared    -           -
//   PlaceLayerBehindAnother  kept       set, except when moved to the bottom
//   SetSelLayer, ImportEPS   kept       -           -
#include "src/scripting/rv_pkg_quro.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro/switchlayer.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_path.h"
#include "rv_platform/rv_message.h"
#include "rv_platform/rv_wnd.h"
#include "rv_scripting/rv_lua.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The receivers of the messages. The main layer and the Layers palette of the document window are
// reached through the main window until they exist themselves.
RV_Wnd* MainLayerHandler()
{
    return ScriptInterface::NotifiedWindow();
}

RV_Wnd* LayersPaletteHandler()
{
    return ScriptInterface::NotifiedWindow();
}

void Send(RV_Wnd* receiver, RV_Message& message)
{
    if (receiver)
        receiver->SendMessage(&message);
}

void SendPath(int code, const char* path)
{
    RV_Message message(code);
    message.Set("path", path ? path : "");
    Send(ScriptInterface::NotifiedWindow(), message);
}

GroupLayer* ParentGroup(QuroLayer* layer)
{
    return layer ? ScriptInterface::LayerAsGroup(layer->Parent()) : nullptr;
}

// A particle layer places its particles when its frame is set: from frame 0, then the current one.
void RefreshParticles(QuroDoc* doc, QuroLayer* group)
{
    if (!group || group->LayerType() != QuroLayer::LT_PARTICLE)
        return;
    group->SetCurFrame(0);
    if (doc->CurFrame() != 0)
        group->SetCurFrame(doc->CurFrame());
}

// Frame 0 first, so layers whose state builds up over frames (particles, physics) start afresh.
void SetFrameFromZero(QuroDoc* doc, QuroLayer* layer)
{
    layer->SetCurFrame(0);
    layer->SetCurFrame(doc->CurFrame());
}

// Takes the layer out of its group or the document, re-sorting; the old parent's particles refresh.
// Returns the old parent group (null at the top level).
GroupLayer* Detach(QuroDoc* doc, QuroLayer* layer)
{
    GroupLayer* parent = ParentGroup(layer);
    if (parent) {
        parent->RemoveLayer(layer, true);
        RefreshParticles(doc, parent);
    } else {
        doc->RemoveLayer(layer, true);
    }
    return parent;
}

// Visits the layer and every layer below it, each before its children.
template <typename Visit>
void ForTree(QuroLayer* layer, Visit visit)
{
    visit(layer);
    if (GroupLayer* group = ScriptInterface::LayerAsGroup(layer)) {
        for (int i = 0; i < group->CountLayers(); ++i)
            ForTree(group->Layer(i), visit);
    }
}

// Script objects of a layer tree about to be destroyed are cut loose, so a script that kept one
// gets an error instead of reaching freed memory.
void ForgetTree(QuroLayer* layer)
{
    ForTree(layer, [](QuroLayer* l) { RV_Lua::ForgetObject(l); });
}

// The name of a copy: the number after the last space plus one ("Arm 3b" becomes "Arm 4"), else the
// name with " 2". The number is read and counted in a long; the largest long is not a number.
RV_String CopyName(const char* name)
{
    const RV_String original(name ? name : "");
    const char* text = original;
    const char* space = std::strrchr(text, ' ');
    if (space && space[1]) {
        errno = 0;
        char* end = nullptr;
        const long number = std::strtol(space + 1, &end, 10);
        if (end != space + 1 && errno != ERANGE && number < LONG_MAX) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "%ld", number + 1);
            RV_String copy = original.Left(static_cast<int>(space + 1 - text));
            copy += suffix;
            return copy;
        }
    }
    RV_String copy = original;
    copy += " 2";
    return copy;
}

}  // namespace

// ============================================================================================
// File commands
// ============================================================================================

void ScriptInterface::FileNew()
{
    if (RV_Wnd* wnd = NotifiedWindow())
        wnd->SendMessage(kFileNewMsg);
}

void ScriptInterface::FileOpen(const char* path)
{
    if (path && RV_Path(path).Type() == gProjMimeType)
        SendPath(kFileOpenMsg, path);
}

void ScriptInterface::FileSave()
{
    if (RV_Wnd* wnd = NotifiedWindow())
        wnd->SendMessage(kFileSaveMsg);
}

void ScriptInterface::FileSaveAs(const char* path)
{
    SendPath(kFileSaveAsMsg, path);
}

void ScriptInterface::FileRender(const char* path)
{
    SendPath(kFileRenderMsg, path);
}

int ScriptInterface::FileImportCode(const char* path)
{
    const RV_Path file(path);
    const RV_String supertype = file.Supertype();
    const RV_String extension = file.Extension();
    if (file.Type() == gProjMimeType)
        return kImportDocumentMsg;
    if (supertype == "image")
        return kImportImageMsg;
    if (supertype == "video")
        return kImportMovieMsg;
    if (supertype == "audio")
        return kImportSoundMsg;
    if (extension == "ai" || extension == "eps")
        return kImportArtworkMsg;
    if (extension == "obj")
        return kImportModelMsg;
    if (extension == "ws3" || extension == "wsz")
        return kImportSceneMsg;
    return kUnknownFileMsg;
}

void ScriptInterface::FileImport(const char* path)
{
    SendPath(FileImportCode(path), path);
}

void ScriptInterface::OpenKorvuPalette()
{
    // The window's command toggles the palette: an open one is left alone.
    RV_Wnd* wnd = NotifiedWindow();
    const ScriptDocumentHooks* hooks = DocumentHooks();
    if (!wnd || (hooks && hooks->korvuPaletteOpen && hooks->korvuPaletteOpen(wnd)))
        return;
    wnd->SendMessage(kKorvuPaletteMsg);
}

// ============================================================================================
// Documents read for scripts
// ============================================================================================

QuroDoc* ScriptInterface::LoadDocument(const char* path)
{
    if (!path)
        return nullptr;
    RV_FileStream stream;
    if (stream.Open(path, true) != 0)
        return nullptr;
    auto* doc = new QuroDoc(&stream);
    stream.Close();
    if (doc->IsCorrupt()) {
        delete doc;
        return nullptr;
    }
    doc->SetPath(path);
    doc->SetName(RV_Path(path).BaseName());
    return doc;
}

void ScriptInterface::DestroyDocument(QuroDoc* doc)
{
    if (!doc || doc == fDoc)
        return;
    // Nothing of this interface may keep pointing into the document (a script can assign fields).
    for (int i = 0; i < fAudioLayers.Count(); ++i) {
        if (doc->IsLayerValid(static_cast<QuroLayer*>(fAudioLayers[i]))) {
            fAudioLayers.Clear();
            break;
        }
    }
    if (doc->IsLayerValid(fLayer))
        fLayer = nullptr;
    for (int i = 0; i < doc->CountLayers(); ++i)
        ForgetTree(doc->Layer(i));
    RV_Lua::ForgetObject(doc);
    delete doc;
}

// ============================================================================================
// Layer commands
// ============================================================================================

QuroLayer* ScriptInterface::CreateNewLayer(int type)
{
    if (!fDoc)
        return nullptr;
    QuroLayer* selected = fDoc->SelLayer();
    GroupLayer* group = ParentGroup(selected);
    const int siblings = group ? group->CountLayers() : fDoc->CountLayers();

    QuroLayer* layer = QuroLayer::CreateLayer(type);
    if (MeshLayer* vector = LayerAsVector(layer)) {
        const float height = static_cast<float>(fDoc->Height());
        vector->SetScaleCompensation(QuroGlobals::ScaleCompensation);
        vector->fNoiseAmp = 6.0f / height;
        vector->fNoiseScale = 48.0f / height;
    }
    if (GroupLayer* newGroup = LayerAsGroup(layer))
        newGroup->Expand(true);
    char name[32];
    std::snprintf(name, sizeof name, "Layer %d", siblings + 1);
    layer->SetName(name);

    // Without a selection the reference is missing and the layer goes to the bottom.
    if (group)
        group->InsertLayer(layer, selected, true, true);
    else
        fDoc->InsertLayer(layer, selected, true, true);

    // Document units: 1/30, 1/60, 1/30 and 1/15 of the height.
    layer->fShadowOffset.SetValue(0, 1.0f / 30.0f);
    layer->fShadowBlur.SetValue(0, 1.0f / 60.0f);
    layer->fShadingOffset.SetValue(0, 1.0f / 30.0f);
    layer->fShadingBlur.SetValue(0, 1.0f / 15.0f);
    SetFrameFromZero(fDoc, layer);

    fDoc->PrepUndo(nullptr);
    fLayer = layer;
    fDoc->SetSelLayer(layer);
    return layer;
}

QuroLayer* ScriptInterface::DuplicateLayer(QuroLayer* layer)
{
    if (!layer || !fDoc || !fDoc->IsLayerValid(layer))
        return nullptr;
    QuroLayer* copy = nullptr;
    {
        RV_MemStream stream;
        if (stream.OpenWrite() != 0)
            return nullptr;
        stream.SetVersion(gProjFileVersion);
        layer->Save(&stream);
        stream.Rewind();
        copy = QuroLayer::CreateLayer(layer->LayerType());
        if (!copy->Load(&stream)) {
            delete copy;
            return nullptr;
        }
    }
    copy->SetName(CopyName(copy->Name()));

    if (GroupLayer* parent = ParentGroup(layer)) {
        parent->InsertLayer(copy, layer, true, true);
        RefreshParticles(fDoc, parent);
        if (SwitchLayer* switcher = LayerAsSwitch(parent))
            switcher->SetValue(fDoc->CurFrame(), copy->Name());
    } else {
        fDoc->InsertLayer(copy, layer, true, true);
    }

    fDoc->SetSelLayer(copy);
    fDoc->RelinkStyles(nullptr);
    SetFrameFromZero(fDoc, copy);
    fDoc->SetDirty();
    fLayer = fDoc->SelLayer();
    RedrawQuro();
    UpdateUI();
    return copy;
}

void ScriptInterface::DeleteLayer(QuroLayer* layer)
{
    if (!layer || !fDoc || !fDoc->IsLayerValid(layer))
        return;
    QuroLayer* selection = nullptr;
    if (GroupLayer* parent = ParentGroup(layer)) {
        const int index = parent->LayerID(layer);
        parent->RemoveLayer(layer, true);
        RefreshParticles(fDoc, parent);
        selection = parent->CountLayers() > 0 ? parent->Layer(std::max(index - 1, 0)) : parent;
    } else {
        // The last top-level layer stays.
        if (fDoc->CountLayers() <= 1)
            return;
        const int index = fDoc->LayerID(layer);
        fDoc->RemoveLayer(layer, true);
        selection = fDoc->Layer(std::max(index - 1, 0));
    }
    fDoc->SetSelLayer(selection);
    // The document window's playback mixer gathers its sound layers again when it exists.
    ForgetTree(layer);
    delete layer;

    fLayer = selection;
    fAudioLayers.Clear();
    fDoc->SetDirty();
    fDoc->PrepUndo(nullptr);
    RedrawQuro();
    UpdateUI();
}

void ScriptInterface::PlaceLayerInGroup(QuroLayer* layer, QuroLayer* group, bool atTop)
{
    GroupLayer* target = LayerAsGroup(group);
    if (!layer || !target || !fDoc || layer == group || layer->IsMyChild(group) ||
        !fDoc->IsLayerValid(layer) || !fDoc->IsLayerValid(group))
        return;
    GroupLayer* parent = ParentGroup(layer);
    if (parent)
        parent->RemoveLayer(layer, true);
    else
        fDoc->RemoveLayer(layer, true);
    // A group's last child is its top.
    if (atTop || target->CountLayers() == 0)
        target->AddLayer(layer, true);
    else
        target->InsertLayer(layer, target->Layer(0), false, true);
    fDoc->PrepUndo(nullptr);
}

void ScriptInterface::PlaceLayerBehindAnother(QuroLayer* layer, QuroLayer* other)
{
    if (!layer || other == layer || !fDoc || !fDoc->IsLayerValid(layer) ||
        (other && !fDoc->IsLayerValid(other)))
        return;
    if (other) {
        for (QuroLayer* above = other->Parent(); above; above = above->Parent()) {
            if (above == layer)
                return;
        }
        Detach(fDoc, layer);
        // At the other layer's index: directly below it.
        if (GroupLayer* parent = ParentGroup(other)) {
            parent->InsertLayer(layer, other, false, true);
            RefreshParticles(fDoc, parent);
        } else {
            fDoc->InsertLayer(layer, other, false, true);
        }
        fDoc->SetDirty();
        return;
    }
    if (fDoc->LayerID(layer) == 0)
        return;
    GroupLayer* oldParent = Detach(fDoc, layer);
    fDoc->InsertLayer(layer, fDoc->Layer(0), false, true);
    RefreshParticles(fDoc, oldParent);
}

void ScriptInterface::SetSelLayer(QuroLayer* layer)
{
    fLayer = layer;
    if (fDoc)
        fDoc->SetSelLayer(layer);
}

void ScriptInterface::ShowLayerInLayersPalette(QuroLayer* layer)
{
    if (!layer || !layer->Parent())
        return;
    for (QuroLayer* above = layer->Parent(); above; above = above->Parent()) {
        if (GroupLayer* group = LayerAsGroup(above))
            group->Expand(true);
    }
    RV_Message message(kRedrawPalettesMsg);
    message.SetPtr("showLayer", layer);
    Send(LayersPaletteHandler(), message);
}

void ScriptInterface::ImportEPS(const char* path)
{
    if (!fDoc || !path)
        return;
    // As File > Import: always a new layer, the file's colours, centred and scaled to fit; no
    // progress box. A file that gives nothing leaves the document and its selection as they were.
    fDoc->ImportIllustrator(path, true, nullptr, false, true, nullptr, false);
    fLayer = fDoc->SelLayer();
}

// ============================================================================================
// Clipboard and dialogs
// ============================================================================================

namespace {

void SendCopy(M_Mesh* mesh, bool alternate)
{
    RV_Message message(kCopyMsg);
    if (alternate)
        message.Set("alternate", true);
    if (mesh)
        message.SetPtr("mesh", mesh);
    Send(MainLayerHandler(), message);
}

void SendPaste(bool alternate)
{
    RV_Message message(kPasteMsg);
    if (alternate)
        message.Set("alternate", true);
    message.Set("abbreviatedPaste", true);
    Send(MainLayerHandler(), message);
}

}  // namespace

void ScriptInterface::Copy(M_Mesh* mesh)
{
    SendCopy(mesh, false);
}

void ScriptInterface::CopyAlternate(M_Mesh* mesh)
{
    SendCopy(mesh, true);
}

void ScriptInterface::Paste()
{
    SendPaste(false);
}

void ScriptInterface::PasteAlternate()
{
    SendPaste(true);
}

void ScriptInterface::CreateTextObject()
{
    if (RV_Wnd* layer = MainLayerHandler())
        layer->SendMessage(kInsertTextMsg);
}
