// The 3D layer's data, channels, file section and life cycle; drawing is in mesh3dlayer_draw.cpp.
#include "lib_quro/mesh3dlayer.h"

#include "Plugin/KorvuSdk/KvrScene.h"
#include "lib_quro/animval.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayerchannel.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_messagesink.h"
#include "rv_base/rv_thread.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

const char kMesh3dlayerCodeFile[] = "lib_quro/mesh3dlayer";

// Override entries a section may announce; each is a channel block, so a damaged count beyond
// this is refused before anything is read.
constexpr int kMaxOverrideParms = 1 << 16;

std::once_flag gKorvuLockOnce;

// Owns the "Korvu Lock" for the process; freed at exit, when no layer is left to take it (a
// late caller then finds no lock and goes on without one).
struct KorvuLockHolder {
    void* mutex = nullptr;
    ~KorvuLockHolder()
    {
        RV_DestroyMutex(mutex);
        mutex = nullptr;
    }
};
KorvuLockHolder gKorvuLock;

bool IsSceneFile(const RV_Path& path)
{
    const RV_String ext = path.Extension();
    return ext == "ws3" || ext == "wsz";
}

bool IsRegularFile(const RV_Path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(static_cast<const char*>(path), error);
}

// A document written before scenes recorded their document owns the scene beside it that bears its
// name: the one its own save made. A copy of the file under another name owns none.
bool NamedAfter(const RV_Path& scene, const RV_String& document)
{
    if (document.IsEmpty())
        return false;
    const std::filesystem::path s(static_cast<const char*>(RV_Path(scene).Absolute()));
    const std::filesystem::path d(static_cast<const char*>(document));
    return s.parent_path().lexically_normal() == d.parent_path().lexically_normal() && s.stem() == d.stem();
}

// The figure, internal and external names and the parameter index of one override entry.
bool ReadOverrideHead(RV_IoStream* stream, RV_String* figure, RV_String* internal, RV_String* external,
                      int* parameter)
{
    return stream->ReadQuoteString(figure) && stream->ReadQuoteString(internal) &&
           stream->ReadQuoteString(external) && stream->ReadInt(parameter);
}

}  // namespace

RV_String Mesh3DLayer::SceneNotice(const char* keyAndDefault, const RV_Path& path) const
{
    RV_String text;
    if (Name()[0] == '\0') {
        text = QuroAppString("/Layers/Mesh3DLayer/SceneOfALayer=The scene file of a 3D layer");
    } else {
        text = QuroAppString("/Layers/Mesh3DLayer/SceneOfLayer=The scene file of the 3D layer");
        text += " \"";
        text += Name();
        text += "\"";
    }
    text += " ";
    text += QuroAppString(keyAndDefault);
    text += " ";
    text += std::filesystem::path(static_cast<const char*>(path)).lexically_normal().string().c_str();
    return text;
}

namespace {

// A scene named by the figure engine's content-root form (":Runtime:scenes:Walk.ws3", as the
// shipped examples name theirs): a file of its last name beside the document when there is one (as
// for any path a document names), else the file below the engine's application folder, found
// wherever the document lies. Empty for any other name, and for one that would leave that folder.
RV_Path ContentRootScene(const RV_Path& read)
{
    const std::string name = static_cast<const char*>(read.Name());
    if (name.size() < 2 || name[0] != ':')
        return RV_Path();
    std::string relative;
    size_t start = 1;
    while (start <= name.size()) {
        const size_t end = std::min(name.find(':', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return RV_Path();
        relative += (relative.empty() ? "" : "/") + part;
        start = end + 1;
    }
    const std::string beside = std::string(static_cast<const char*>(read.Parent())) + "/" +
                               std::filesystem::path(relative).filename().string();
    if (IsRegularFile(RV_Path(beside.c_str())))
        return RV_Path(beside.c_str());
    const RV_Path root = QuroGlobals::KorvuAppFolder();
    if (root.IsEmpty())
        return RV_Path();
    return RV_Path((std::string(static_cast<const char*>(root)) + "/" + relative).c_str());
}

// The owner a section records: the name of the document file whose save made (or last wrote) the
// scene, read as a file beside the document being read. A copy of that document under another name,
// or a document pasted from another, owns nothing by it.
RV_String SceneOwnerRecorded(const RV_String& name, const RV_String& document)
{
    const std::string n = static_cast<const char*>(name);
    if (n.empty() || document.IsEmpty() || n.find('/') != std::string::npos || n == "." || n == "..")
        return RV_String();
    const RV_Path folder = RV_Path(document).Parent();
    return RV_String((std::string(static_cast<const char*>(folder)) + "/" + n).c_str());
}

}  // namespace

void* Mesh3DLayer::KorvuLock()
{
    std::call_once(gKorvuLockOnce, [] { gKorvuLock.mutex = RV_CreateMutex("Korvu Lock"); });
    return gKorvuLock.mutex;
}

Mesh3DLayer::KorvuLockHold::KorvuLockHold() : fHeld(RV_LockMutex(Mesh3DLayer::KorvuLock(), -1)) {}

Mesh3DLayer::KorvuLockHold::~KorvuLockHold()
{
    if (fHeld)
        RV_UnlockMutex(Mesh3DLayer::KorvuLock());
}

Mesh3DLayer::Mesh3DLayer()
{
    fParentBone = -3;
    fScaleCompensation = false;
    ShowConstructionCurves(false);
    KorvuLock();
}

Mesh3DLayer::~Mesh3DLayer()
{
    CloseKorvuScene();
}

// ---------------------------------------------------------------------------------------------------
// Source, frames, export, media
// ---------------------------------------------------------------------------------------------------

void Mesh3DLayer::SetSourceMesh(const char* path)
{
    fSourceMesh = path;
    if (fSourceMesh.IsEmpty())
        return;
    if (fSourceMesh.Extension() == "obj")
        fMesh.ImportOBJ(fSourceMesh);
    else if (IsSceneFile(fSourceMesh))
        ImportKorvuFile();
}

void Mesh3DLayer::UpdateExternalDependencies()
{
    if (!IsSceneFile(fSourceMesh))
        return;
    const int64_t modified = fSourceMesh.ModificationDate();
    if (modified <= 0 || static_cast<uint64_t>(modified) <= fSourceModTime)
        return;
    KorvuLockHold hold;
    CloseKorvuScene();
    ImportKorvuFile();
}

int Mesh3DLayer::LayerDuration()
{
    if (!fScene)
        return -1;
    KorvuLockHold hold;
    const long frames = fScene->NumFrames();
    const long rate = fScene->FramesPerSecond();
    if (!fDoc || rate <= 0)
        return static_cast<int>(frames);
    return static_cast<int>(
        std::lround(static_cast<double>(frames) * fDoc->Fps() / static_cast<double>(rate)));
}

void Mesh3DLayer::SetCurFrame(int frame)
{
    QuroLayer::SetCurFrame(frame);
    if (fScene) {
        KorvuLockHold hold;
        UpdateKorvuParameters(false);
    }
    // The script runs after the lock is released, so the Lua Lock is never taken inside it.
    RunLayerScript();
    // What the script keyed on the figure's parameters reaches this frame's pose too.
    if (fScene && LayerScript()[0] != '\0') {
        KorvuLockHold hold;
        UpdateKorvuParameters(false);
    }
}

void Mesh3DLayer::Export(RV_IoStream* stream, QuroExportType type, RV_Message& message)
{
    if (type == QURO_EXPORT_OBJ)
        ExportOBJ(stream, message);
    else if (type == QURO_EXPORT_POVRAY)
        ExportPOV(stream, message);
}

void Mesh3DLayer::GatherMediaFiles(const char* folder)
{
    QuroLayer::GatherMediaFiles(folder);
    // A figure's images are named in its scene, which the gathered document's save writes.
    if (folder && fScene)
        fGatherFolder = folder;
    if (!folder || fUniverse || fScene)
        return;
    for (int i = 0; i < fMesh.CountMaterials(); ++i) {
        M_Material3D* m = fMesh.Material(i);
        RV_Path* paths[] = {&m->texturePath, &m->opacityPath};
        for (RV_Path* path : paths) {
            if (path->IsEmpty())
                continue;
            const char* sub = path->Supertype() == "video" ? "/Layers/Mesh3DLayer/Movies=Movies"
                                                           : "/Layers/Mesh3DLayer/Images=Images";
            GatherOne(fDoc, folder, sub, *path);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Actor groups
// ---------------------------------------------------------------------------------------------------

int Mesh3DLayer::CreateKorvuActorGroup(const char* figure, const char* internal, const char* external)
{
    auto group = std::make_unique<KorvuActorGroup>(this, figure, internal, external);
    for (size_t i = 0; i < fActorGroups.size(); ++i) {
        const KorvuActorGroup& g = *fActorGroups[i];
        if (g.fFigureName == group->fFigureName && g.fInternalName == group->fInternalName &&
            g.fExternalName == group->fExternalName)
            return static_cast<int>(i);
    }
    fActorGroups.push_back(std::move(group));
    return static_cast<int>(fActorGroups.size()) - 1;
}

KorvuActorGroup* Mesh3DLayer::GetKorvuActorGroup(int index)
{
    if (index < 0 || index >= CountKorvuActorGroups()) {
        RV_ReportError("Mesh3DLayer:GetKorvuActorGroup - out of range");
        return nullptr;
    }
    KorvuLockHold hold;
    KorvuActorGroup* group = fActorGroups[static_cast<size_t>(index)].get();
    group->UpdateKorvuConnection(fScene);
    return group;
}

// ---------------------------------------------------------------------------------------------------
// Channels
// ---------------------------------------------------------------------------------------------------

void Mesh3DLayer::GetChannelInfo(int index, QuroLayerChannel* info)
{
    if (!info)
        return;
    if (index >= kOwnChannelCount) {
        QuroLayer::GetChannelInfo(index - kOwnChannelCount, info);
        return;
    }
    InitChannelInfo(info);
    if (index == 0) {
        info->channelID = kChannelKorvuParameters;
        info->icon = QuroResourceImage("channel_korvu");
        info->name = QuroAppString("/Animation/Channels/KorvuParameters=Korvu Parameters");
        info->subChannelCount = CountOverrideKorvuParms();
        info->showsInGraph = false;
    } else if (index == 1) {
        info->channelID = kChannelSelectedKorvuParameter;
        info->icon = QuroResourceImage("channel_korvu_sel");
        info->name = QuroAppString("/Animation/Channels/SelectedKorvuParameter=Selected Korvu Parameter");
        info->selectionBased = true;
        info->separatorAfter = true;
        AnimChannel* selected = Channel(1, 0, nullptr);
        info->subChannelCount = selected ? 1 : 0;
        if (selected) {
            KorvuActorGroup* g = fActorGroups[static_cast<size_t>(fSelectedActorGroup)].get();
            RV_String name(g->fExternalName);
            name += " ";
            name += g->ParameterName(g->fSelectedParameter);
            info->name = name;
        }
    }
}

AnimChannel* Mesh3DLayer::Channel(int index, int sub, QuroDoc* doc)
{
    if (index >= kOwnChannelCount)
        return QuroLayer::Channel(index - kOwnChannelCount, sub, doc);
    if (index == 0)
        return GetOverrideKorvuParm(sub);
    if (index != 1 || fSelectedActorGroup < 0 || fSelectedActorGroup >= CountKorvuActorGroups())
        return nullptr;
    KorvuLockHold hold;
    KorvuActorGroup* g = fActorGroups[static_cast<size_t>(fSelectedActorGroup)].get();
    g->UpdateKorvuConnection(fScene);
    if (g->fSelectedParameter < 0)
        return nullptr;
    return g->Parameter(g->fSelectedParameter, false);
}

// ---------------------------------------------------------------------------------------------------
// File section
// ---------------------------------------------------------------------------------------------------

void Mesh3DLayer::Save(RV_IoStream* stream)
{
    SaveSection(stream, "### mesh3d layer values", [&] {
        stream->Indent();
        stream->WriteString("external_model ");
        // A disk write keys the overrides into the scene file it names here (SaveKorvuOverrides).
        fSaveTarget = "";
        if (fScene && stream->IsDiskFile() && !stream->IsTempFile())
            fSaveTarget = SceneTargetFor(stream);
        stream->WritePath(fSaveTarget.IsEmpty() ? fSourceMesh : fSaveTarget);
        stream->Newline();
        // The scene a write names beside its file is that file's own from then on. A layer that
        // owns none (its scene missing, or a write that names no copy) writes no record.
        if (const RV_Path owner = fSaveTarget.IsEmpty() ? fSceneOwner : RV_Path(stream->NamedFile());
            IsSceneFile(fSourceMesh) && !owner.IsEmpty()) {
            stream->Indent();
            stream->WriteString("scene_owner ");
            stream->WriteQuoteString(owner.Name());
            stream->Newline();
        }
        stream->Indent();
        stream->WriteString("3d_options");
        stream->Newline();
        f3DOptions.Save(stream);
        QuroValueLine(stream, "edge_offset", fEdgeOffset);
        KorvuLockHold hold;
        if (fScene) {
            // A figure layer writes its overrides instead of the mesh, which its scene rebuilds.
            SaveKorvuOverrides(stream);
            if (stream->IsUndoFile())
                SaveMarkedParameters(stream);
            return;
        }
        // Without its scene (the file is missing) a figure layer writes back the overrides it read
        // and no mesh: the layer must come back whole once the file is there.
        if (IsSceneFile(fSourceMesh)) {
            SaveKeptOverrides(stream);
            return;
        }
        stream->Indent();
        stream->WriteString("mesh");
        stream->Newline();
        fMesh.Save(stream, true);
    });
}

namespace {

// The reader's error for a failed word of the section; -1, as a section keyword's read answers.
int LoadFailed(RV_IoStream* stream, int check)
{
    QuroReadError(stream, kMesh3dlayerCodeFile, check);
    return -1;
}

}  // namespace

bool Mesh3DLayer::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // An undo snapshot keeps the open scene: the overrides it does not hold (made after it was
    // taken) go, and their parameters get the scene's keys back.
    // The marks are the snapshot's too: a step undone takes back the mark its drag moved.
    std::optional<KorvuLockHold> hold;
    StaleParameters stale;
    if (fScene && stream->IsUndoFile()) {
        hold.emplace();
        stale = OverriddenParameters();
    }
    if (!fScene)
        fKeptOverrides.clear();
    const bool ok = LoadSection(stream, kMesh3dlayerCodeFile, 300, [&](RV_String& word) {
        if (word == "external_model")
            return LoadExternalModel(stream);
        if (word == "scene_owner") {
            RV_String name;
            if (!stream->ReadQuoteString(&name))
                return LoadFailed(stream, 311);
            if (!stream->IsUndoFile())
                fSceneOwner = SceneOwnerRecorded(name, stream->NamedFile());
            return 1;
        }
        if (word == "3d_options")
            return f3DOptions.Load(stream) ? 1 : LoadFailed(stream, 302);
        if (word == "edge_offset")
            return stream->ReadFloat(&fEdgeOffset) ? 1 : LoadFailed(stream, 303);
        if (word == "reset_z") {
            bool ignored;
            return stream->ReadBool(&ignored) ? 1 : LoadFailed(stream, 304);
        }
        if (word == "mesh") {
            // A figure layer's mesh comes from its scene; a mesh written beside it is passed over.
            if (fScene) {
                M_Mesh3D ignored;
                return ignored.Load(stream) ? 1 : LoadFailed(stream, 305);
            }
            return fMesh.Load(stream) ? 1 : LoadFailed(stream, 305);
        }
        if (word == "num_override_parms")
            return LoadOverrides(stream, &stale);
        if (word == "marked_parameters")
            return LoadMarkedParameters(stream);
        return 0;
    });
    for (const auto& [group, parameter] : stale)
        group->DropParameter(parameter);
    if (!stale.empty())
        UpdateKorvuScene(true);
    if (!ok)
        return false;
    if (!fSourceMesh.IsEmpty() && stream->Version() <= 19)
        SetSourceMesh(fSourceMesh);
    if (stream->Version() < 20)
        fScaleCompensation = false;
    return true;
}

Mesh3DLayer::StaleParameters Mesh3DLayer::OverriddenParameters()
{
    StaleParameters overridden;
    for (auto& g : fActorGroups) {
        g->fSelectedParameter = -1;
        for (int j = 0; j < g->CountSlots(); ++j) {
            if (g->Parameter(j, false))
                overridden.emplace_back(g.get(), j);
        }
    }
    return overridden;
}

int Mesh3DLayer::LoadExternalModel(RV_IoStream* stream)
{
    RV_String path;
    if (!stream->ReadPath(&path, true))
        return LoadFailed(stream, 301);
    // Undo keeps the open scene, and the file it was last saved to with it.
    if (fScene && stream->IsUndoFile())
        return 1;
    fSourceMesh = path;
    if (const RV_Path shipped = ContentRootScene(fSourceMesh); !shipped.IsEmpty())
        fSourceMesh = shipped;
    if (!IsSceneFile(fSourceMesh) || stream->IsUndoFile())
        return 1;
    // Until the section's own record says otherwise (older files have none).
    fSceneOwner = NamedAfter(fSourceMesh, stream->NamedFile()) ? stream->NamedFile() : RV_String();
    // A scene that is not there leaves the layer closed and its reference as it was; the user is
    // told which layer lacks which file, and how to give it back.
    if (!IsRegularFile(fSourceMesh)) {
        RV_String notice = SceneNotice("/Layers/Mesh3DLayer/SceneNotFound=could not be found:", fSourceMesh);
        notice += ". ";
        notice += QuroAppString(
            "/Layers/Mesh3DLayer/SceneNotFoundHow=Put the scene file there, or beside the document, "
            "and open the document again; until then the layer shows no figure.");
        stream->AddNotice(notice);
        return 1;
    }
    SetSourceMesh(fSourceMesh);
    if (!fScene && fUniverse)
        stream->AddNotice(
            SceneNotice("/Layers/Mesh3DLayer/SceneNotOpened=could not be opened:", fSourceMesh));
    for (const RV_String& notice : MissingGeometryNotices())
        stream->AddNotice(notice);
    return 1;
}

std::vector<RV_String> Mesh3DLayer::MissingGeometryNotices() const
{
    std::vector<RV_String> notices;
    if (!fScene)
        return notices;
    for (const std::string& geometry : fScene->MissingGeometry())
        notices.push_back(
            SceneNotice("/Layers/Mesh3DLayer/GeometryNotFound=names a geometry file that could not be found:",
                        RV_Path(geometry.c_str())));
    for (const std::string& image : fScene->MissingImages())
        notices.push_back(
            SceneNotice("/Layers/Mesh3DLayer/ImageNotFound=names an image file that could not be found:",
                        RV_Path(image.c_str())));
    return notices;
}

int Mesh3DLayer::LoadOverrides(RV_IoStream* stream, StaleParameters* stale)
{
    int count;
    if (!stream->ReadInt(&count) || count < 0 || count > kMaxOverrideParms)
        return LoadFailed(stream, 306);
    // Without a scene the entries are kept as read; for a parameter the open scene's actor lacks,
    // the entry is read into a scratch channel and dropped.
    KorvuLockHold hold;
    for (int i = 0; i < count; ++i) {
        RV_String figure, internal, external;
        int parameter;
        if (!ReadOverrideHead(stream, &figure, &internal, &external, &parameter))
            return LoadFailed(stream, 307);
        if (!fScene) {
            auto channel = std::make_unique<AnimVal>();
            if (!channel->Load(stream, true))
                return LoadFailed(stream, 308);
            fKeptOverrides.push_back({figure, internal, external, parameter, std::move(channel)});
            continue;
        }
        AnimVal* target = nullptr;
        KorvuActorGroup* g =
            fActorGroups[static_cast<size_t>(CreateKorvuActorGroup(figure, internal, external))].get();
        g->UpdateKorvuConnection(fScene);
        if (parameter >= 0 && parameter < g->CountParameters())
            target = g->Parameter(parameter, true);
        stale->erase(std::remove(stale->begin(), stale->end(), std::make_pair(g, parameter)), stale->end());
        AnimVal scratch;
        if (!(target ? target : &scratch)->Load(stream, true))
            return LoadFailed(stream, 308);
    }
    return 1;
}

int Mesh3DLayer::LoadMarkedParameters(RV_IoStream* stream)
{
    int count;
    if (!stream->ReadInt(&count) || count < 0 || count > kMaxOverrideParms)
        return LoadFailed(stream, 309);
    for (int i = 0; i < count; ++i) {
        RV_String figure, internal, external;
        int parameter;
        if (!ReadOverrideHead(stream, &figure, &internal, &external, &parameter))
            return LoadFailed(stream, 310);
        for (auto& g : fActorGroups) {
            if (g->fFigureName == figure && g->fInternalName == internal && g->fExternalName == external)
                g->fSelectedParameter = parameter;
        }
    }
    return 1;
}
