// The camera block of the 3D scene text format and the camera-set files built of such blocks.
//
// ReadCameraSet(scene, name, folder)          WriteCameraSet(scene, name, folder, ...)
//   every camera channel keyed now              "{", version block, "clearFigureKeys n"
//   gIOFlags 0x425, gIOFlags2 camera set        a "camera" block per camera of the actor list
//   ReadScript: "camera" blocks update the      "doc { useCamera <current> }", "}"
//     scene's cameras of the same names         gIOFlags back to 0x21
//   event 1072
#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BFileNameUtils.h"
#include "PlatformBasics/PB_Core/PB_StringTable.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Channel codes of the near and far distances, which tovelDocCmd_cameraBlock looks up once a block
// has been read.
const int kCodeHither = 14, kCodeYon = 15;

// The camera library's folder (string 1032/48) + folder + ":" + name, or the name alone.
std::string CameraSetPath(const char* name, const char* folder)
{
    // Without a folder the name is already the whole path and gets no library prefix; a null name
    // gives an empty path.
    if (folder == nullptr || folder[0] == '\0')
        return name != nullptr ? name : "";
    // With this prefix, folder "Sets" and name "two" give ":Runtime:libraries:camera:Sets:two".
    // The prefix must end in a colon, because none is added between it and the folder.
    char prefix[256] = ":Runtime:libraries:camera:";
    GetIndStringAsCString(prefix, 1032, 48);
    return std::string(prefix) + folder + ":" + (name != nullptr ? name : "");
}

// The keyword handlers reach their camera through the parser's data pointer, which
// tovelDocCmd_cameraBlock sets before it parses. The cast is unchecked, so only a parser whose
// data is a camera may be passed.
QECamera* CameraOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QECamera*>(parser->GetData()) : nullptr;
}

}  // namespace

// ==== reading =====================================================================================

void QEAddCameraBlockCommands(QEParser* parser)
{
    if (parser == nullptr)
        return;
    // Null: the actor block's handler of the keyword.
    struct Keyword {
        const char* keyword;
        QEParserHandler own;
    };
    // The table is static and holds only literals and function pointers, so it is built once and
    // serves each camera block's parser. A null handler marks a keyword shared with the actor
    // block.
    static const Keyword kKeywords[] = {
        {"off", nullptr},
        {"on", nullptr},
        {"name", nullptr},
        {"dynamicsLock", nullptr},
        {"hidden", nullptr},
        {"customMaterial", nullptr},
        {"addToMenu", nullptr},
        {"origin", nullptr},
        {"endPoint", nullptr},
        {"channels", nullptr},
        {"parent", nullptr},
        {"geomResource", nullptr},
        {"includeInDepthCue", nullptr},
        {"useZBuffer", nullptr},
        {"port", cameraBlockCmd_port},
        {"cameraModel", cameraBlockCmd_cameraModel},
        {"displayOrigin", nullptr},
        {"bend", nullptr},
        {"storageOffset", nullptr},
        {"objFileGeom", nullptr},
        {"geomCustom", nullptr},
        {"userCreated", cameraBlockCmd_userCreated},
        {"castsShadow", nullptr},
        {"orientation", nullptr},
        {"locked", nullptr},
        {"displayMode", nullptr},
        {"backfaceCull", nullptr},
        {"visibleInReflections", nullptr},
        {"visibleInRender", nullptr},
        {"displacementBounds", nullptr},
        {"shadingRate", nullptr},
        {"dynamicParent", nullptr},
        {"smoothPolys", nullptr},
        {"creaseAngle", nullptr},
    };
    for (const Keyword& k : kKeywords) {
        // The camera's own handler wins over the actor block's. A keyword for which neither exists
        // is left unregistered instead of being added with a null handler.
        QEParserHandler handler = k.own != nullptr ? k.own : QEActorBlockHandler(k.keyword);
        if (handler != nullptr)
            parser->AddCommand(k.keyword, handler, 0);
    }
}

// ==== writing =====================================================================================

bool QECamera::WriteActorBlock(BFile* file)
{
    // Each later write is chained on ok, so after the first failure nothing more is printed and
    // the failure reaches DoSave.
    bool ok = WriteChannelsBlock(file, this);
    // The mask drops the user-created bit before the choice: a model word of 0x11 still writes
    // "korvu". A model outside the three known ones writes no line at all.
    switch (mCameraModel & kModelMask) {
        case kKorvuModel:
            ok = ok && file->printf("\tcameraModel korvu\n");
            break;
        case kRealModel:
            ok = ok && file->printf("\tcameraModel real\n");
            break;
        case kDepthModel:
            ok = ok && file->printf("\tcameraModel depth\n");
            break;
        default:
            break;
    }
    // This line has to follow cameraModel. On reading, the cameraModel handler replaces the whole
    // model word, so a userCreated line read before it would lose its bit again.
    return ok && file->printf("\tuserCreated %d\n", IsUserCamera() ? 1 : 0);
}

bool QECamera::DoSave(BFile* file)
{
    // A camera left out because it is not selected counts as success, so that the caller does not
    // take the skip for a disk problem.
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    const bool ok = file->printf("\ncamera %s\n\t{\n", GetInternalName()) && WriteActorBlock(file) &&
                    file->printf("\t}\n");
    // cameraDoWrite drops the return value of DoSave, so this global is how WriteCameraSet learns
    // that a block failed.
    if (!ok)
        gSaveDiskProblem = 1;
    return ok;
}

void cameraDoWrite(void* actor, void* file)
{
    QEActor3D* a = static_cast<QEActor3D*>(actor);
    if (a == nullptr || file == nullptr)
        return;
    // With the current-camera flag set, the actor must be the very object its scene holds as
    // current camera. An actor without a scene can't be, and is skipped.
    if ((gIOFlags & kIOCurrentCameraOnly) != 0 && (a->mScene == nullptr || a->mScene->mCurrentCamera != a))
        return;
    // The actor list holds other kinds of actors too, so the type test must come before the
    // static_cast.
    if (a->GetType() == QESceneObject::kCameraID)
        static_cast<QECamera*>(a)->DoSave(static_cast<BFile*>(file));
}

int WriteCameraSet(QEScene* scene, const char* name, const char* folder, unsigned char currentOnly,
                   unsigned char selectionOnly, unsigned char noRangeQuery)
{
    if (scene == nullptr)
        return 0;
    // Cleared before any block is written, since its value after the actor loop decides whether
    // the set is finished or given up.
    gSaveDiskProblem = 0;
    const std::string path = CameraSetPath(name, folder);
    DeleteExistingVersions(path.c_str());
    std::unique_ptr<BFile> file(OpenScript(path.c_str(), 1, nullptr, true, false, true));
    if (!file)
        return 0;
    // Set before the first camera is written, because cameraDoWrite and DoSave choose their
    // cameras by these flags. The plain assignment also drops bits left from an earlier operation.
    gIOFlags = selectionOnly ? 0x200025 : 0x25;
    const QEMovie* movie = gMovie;
    // The frame range is asked for only when the movie has more than one frame and the caller
    // wants neither the current frame's camera alone nor silence. A non-zero answer ends the save
    // with 0.
    if (movie != nullptr && movie->GetNumbFrames() > 1 && !currentOnly && !noRangeQuery) {
        if (scene->GetAniRangeToSave(&gIOStartFrame, &gIOEndFrame) != 0) {
            gIOFlags = kIOIdle;
            file->Close();
            return 0;
        }
    }
    if (currentOnly)
        gIOFlags |= kIOCurrentCameraOnly;
    if (!file->printf("{\n\n") || tovelDocCmd_writeVersionBlock(file.get()) == -1) {
        file->Close();
        return 0;
    }
    // Both end frames count: a range from 10 to 20 writes 11. The line is left out when the flags
    // say that only the current frame is stored.
    if ((gIOFlags & IO_CURRENT_FRAME) == 0 &&
        !file->printf("\nclearFigureKeys %ld\n", static_cast<long>(gIOEndFrame) - gIOStartFrame + 1)) {
        gIOFlags = kIOIdle;
        file->Close();
        return 0;
    }
    // Actor lists count from 1, so the loop runs up to and including Count().
    for (int32_t i = 1; i <= scene->mActorList.Count(); ++i)
        cameraDoWrite(scene->mActorList.NthItem(i), file.get());
    bool ok = gSaveDiskProblem == 0;
    if (ok) {
        // The doc block comes after the camera blocks, so the camera named by useCamera has been
        // read by the time the name is met.
        ok = file->printf("\ndoc\n\t{\n");
        if (ok && scene->mCurrentCamera != nullptr)
            ok = file->printf("\tuseCamera %s\n", scene->mCurrentCamera->GetInternalName());
        ok = ok && file->printf("\t}\n") && file->printf("}\n");
    }
    if (!ok) {
        gIOFlags = kIOIdle;
        file->Close();
        return 0;
    }
    // A failure that shows only on closing still makes the save fail, and this is the one failure
    // here that is shown to the user.
    if (!file->Close()) {
        BError::Show(BError::kError, 156, 148, 0);
        gIOFlags = kIOIdle;
        return 0;
    }
    gIOFlags = kIOIdle;
    return 1;
}

// ==== reading =====================================================================================

long cameraBlockCmd_port(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (CameraOf(parser) == nullptr)
        return 0;
    // The port of a camera comes from its camera port; the values are read and dropped.
    float v = 0.0f;
    int read = 0;
    // Stops after four numbers or at the first one that can't be read, so a short port line does
    // not take in more of the file than it has.
    while (read < 4 && file->getfloat(&v))
        ++read;
    return 0;
}

long cameraBlockCmd_cameraModel(BFile* file, QEParser* parser, char*, char*, void*)
{
    QECamera* camera = CameraOf(parser);
    char word[33] = "";
    if (camera == nullptr || !file->getword(word, sizeof word))
        return 0;
    // The comparison is exact, and an unknown word leaves the camera's model as it was. A known
    // one replaces the whole model word, user-created bit included.
    if (std::strcmp(word, "korvu") == 0)
        camera->SetCameraModel(QECamera::kKorvuModel);
    else if (std::strcmp(word, "real") == 0)
        camera->SetCameraModel(QECamera::kRealModel);
    else if (std::strcmp(word, "depth") == 0)
        camera->SetCameraModel(QECamera::kDepthModel);
    return 0;
}

long cameraBlockCmd_userCreated(BFile* file, QEParser* parser, char*, char*, void*)
{
    QECamera* camera = CameraOf(parser);
    int v = 0;
    if (camera == nullptr || !file->getint(&v) || v != 1)
        return 0;
    // The model word is built anew from the model read so far: korvu stays korvu, and each other
    // model becomes real, with the user-created bit added.
    camera->SetCameraModel(camera->IsKorvuCameraModel() ? (QECamera::kKorvuModel | QECamera::kUserCreated)
                                                        : (QECamera::kRealModel | QECamera::kUserCreated));
    return 0;
}

long tovelDocCmd_cameraBlock(BFile* file, QEParser* parser, char*, char* name, void* object)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : QEScene::msCurrentScene;
    if (scene == nullptr) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    std::unique_ptr<QEParser> sub(new QEParser());
    sub->SetScene(scene);
    sub->SetItemName(name != nullptr && name[0] != '\0' ? name : "camWithNoName");
    // The file's version decides both the order and the sense of the channel values: a 3.7 file
    // gets the old ones, a 3.8 file the current ones.
    const bool newSense = gFileVersion >= 3.8f;

    QECamera* camera = nullptr;
    QECamera* given = static_cast<QECamera*>(object);
    // A camera handed in by the caller is used without a name lookup, unless it is a depth camera;
    // then the block's name decides.
    if (given != nullptr && !given->IsDepthCameraModel()) {
        camera = given;
    } else {
        QEActor3D* found = scene->GetActorByInternalName(sub->GetItemName());
        if (found != nullptr && found->GetType() == QESceneObject::kCameraID) {
            QECamera* c = static_cast<QECamera*>(found);
            // A light's depth camera is never reused for another block.
            if ((gIOFlags2 & kIO2CameraSet) || !c->IsDepthCameraModel() || c->mParent == nullptr)
                camera = c;
        }
    }
    if (camera == nullptr) {
        camera =
            dynamic_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, scene, scene->mHandler));
        if (camera == nullptr) {
            parser->IgnoreNextBlock(file);
            return 0;
        }
        const QECamera::VersionChannelOrder order =
            newSense ? QECamera::kChannelOrderCurrent : QECamera::kChannelOrderOld;
        const QECamera::VersionChannelSense sense =
            newSense ? QECamera::kChannelSenseCurrent : QECamera::kChannelSenseOld;
        // The channels must exist before the block is parsed, since the file's values are read
        // into them. Both names start as the block's name.
        camera->ICamera(order, sense);
        camera->SetInternalName(sub->GetItemName());
        camera->SetName(sub->GetItemName());
    }
    // Set for a reused camera as well, because the values about to be read are in the file's
    // sense, whatever the camera held before.
    camera->mVersionChannelSense = newSense ? QECamera::kChannelSenseCurrent : QECamera::kChannelSenseOld;

    sub->SetData(static_cast<QEActor3D*>(camera));
    QEAddCameraBlockCommands(sub.get());
    // During an import that does not ask for cameras the block is still read past, so that the
    // outer parser goes on behind its closing brace.
    if (gImportingFile && (gIOFlags2 & kIO2ImportCameras) == 0)
        sub->IgnoreNextBlock(file);
    else
        sub->ParseAsciiStream(file);
    sub.reset();

    if (QEParm* hither = camera->FindParmByCode(kCodeHither)) {
        hither->SetHidden(0);
        hither->SetMinValue(0.0f);
        hither->SetMaxValue(1000000.0f);
        hither->mFlags |= kParmForceLimits;
        // Files before 4.009 do not keep their near distance: a stored 0 becomes 1.1 and the
        // channel is hidden, while another value, say 0.5, becomes 0.048. All keys and the initial
        // value change together.
        if (gFileVersion < 4.009f) {
            const bool zero = hither->GetValue() == 0.0f;
            const float v = zero ? 1.1f : 0.048f;
            hither->SetValueAllKeys(v);
            hither->SetInitValue(v);
            if (zero)
                hither->SetHidden(1);
        }
    }
    if (QEParm* yon = camera->FindParmByCode(kCodeYon)) {
        yon->SetHidden(0);
        yon->SetMinValue(0.0f);
        yon->SetMaxValue(100000.0f);
        yon->mFlags |= kParmForceLimits;
    }
    // A camera the block made joins the scene whatever the mode word says: a camera set must
    // bring its missing cameras, and a camera in no list would be lost.
    if (scene->GetActorByInternalName(camera->GetInternalName()) != camera) {
        scene->AddActorToEnd(camera, true, false);
        // A camera whose block named no parent is hung under the universe actor. Both sides of the
        // link are set, the parent pointer and the child list.
        if (camera->mParent == nullptr) {
            if (QEActor3D* universe = scene->GetActorByExtactInternalName("UNIVERSE")) {
                camera->mParent = universe;
                universe->mChildList->Append(camera);
            }
        }
        camera->ApplyParms();
    }
    // The camera's address is the result, while 0 means that no camera was read.
    return reinterpret_cast<long>(camera);
}

void cameraAddKey(void* actor)
{
    QEActor3D* a = static_cast<QEActor3D*>(actor);
    if (a == nullptr || a->GetType() != QESceneObject::kCameraID)
        return;
    BDynamicArray<QESceneObject*>* list = a->GetParmList();
    for (int32_t i = 1; list != nullptr && i <= list->Count(); ++i)
        parmAddKey(dynamic_cast<QEParm*>(list->NthItem(i)));
}

int ReadCameraSet(QEScene* scene, const char* name, const char* folder)
{
    QEngineRegisterAll();
    gSaveDiskProblem = 0;
    if (scene == nullptr)
        return 1;
    const std::string path = CameraSetPath(name, folder);
    for (int32_t i = 1; i <= scene->mActorList.Count(); ++i)
        cameraAddKey(scene->mActorList.NthItem(i));
    // Both mode words are set before the script is read and cleared right after it. The camera-set
    // flag is what lets a block update a light's depth camera of the same name.
    gIOFlags = 0x425;
    gIOFlags2 = kIO2CameraSet;
    scene->ReadScript(path.c_str(), false, nullptr, true, false, true);
    gIOFlags = kIOIdle;
    gIOFlags2 = 0;
    scene->NotifyHandler(kEventSceneChanged, nullptr);
    return 1;
}
