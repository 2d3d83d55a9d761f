// QuroDoc's document file: writing the text (header, static values, styles, camera channels,
// layers), saving to disk through a temporary file, and reading with the version rules.
#include "lib_quro/qurodoc.h"

#include "lib_quro/audiolayer.h"
#include "lib_quro/m_style.h"
#include "lib_quro/quro_apptext.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quro_sectionlines.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/qurolayer.h"
#include "lib_quro_v4/qurodoc.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_replacingfile.h"
#include "rv_base/rv_replacingset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kQurodocIoCodeFile[] = "lib_quro/qurodoc";

bool Fail(RV_IoStream* stream, int check)
{
    return QuroReadError(stream, kQurodocIoCodeFile, check);
}

// The read error of a failure without a check number of its own (a failed layer): the layer's
// reader has left its message already, so this one is normally dropped.
bool FailWithoutCheck(RV_IoStream* stream)
{
    return QuroReadErrorWithoutCheck(stream, kQurodocIoCodeFile);
}

// A file cut exactly between two sections reads like a whole one, so the writer declares in the
// header that the text ends with an end line and writes that line last. Both are comments, which
// older readers skip; files without the declaration read as they always did.
const char kEndDeclaration[] = "ends with the line \"### end\"";
const char kEndLine[] = "end";

// The rest of the line after the word just read, whatever its length ("" from a stream that reads
// no lines).
std::string RestOfLine(RV_IoStream* s)
{
    std::string line;
    char chunk[1024];
    for (;;) {
        chunk[0] = '\0';
        const bool whole = s->ReadLine(sizeof chunk, chunk);
        line += chunk;
        if (whole || std::strlen(chunk) + 1 < sizeof chunk)
            return line;
    }
}

void BoolLine(RV_IoStream* s, const char* keyword, bool v)
{
    QuroKeywordLine(s, keyword);
    s->WriteBool(v);
    s->Newline();
}

// The writer's file stream for a temporary file: paths are made relative to the folder of the
// document's final path, not to the temporary file's own.
class DocumentFileStream : public RV_FileStream {
public:
    explicit DocumentFileStream(const char* finalPath) : fFinalPath(finalPath) {}

protected:
    RV_String OwnFile() const override { return fFinalPath; }

private:
    RV_String fFinalPath;
};

// Mode of a new document file: the old file's, else what the umask allows of 0666 (mkstemp makes
// its files 0600).
mode_t NewFileMode(const char* path)
{
    struct stat info;
    if (stat(path, &info) == 0)
        return info.st_mode & 07777;
    return 0666 & ~RV_CurrentUmask();
}

// The legacy document reads the file again from its path and writes it as version-11 text, which
// this reader then takes from memory. A failure on either side leaves one message on the file's
// stream: the converted text's line numbers would mean nothing to the user, but a reason is passed on.
bool LoadConverted(QuroDoc* doc, RV_IoStream* file)
{
    const char* const kOlderFile = "This appears to be an older Velmora file, but it couldn't be opened.";
    const auto* disk = dynamic_cast<const RV_FileStream*>(file);
    std::unique_ptr<quro_v4::QuroDoc> legacy(new quro_v4::QuroDoc(disk ? disk->Pathname() : ""));
    if (legacy->IsCorrupt()) {
        file->SetErrorMessage(kOlderFile);
        return FailWithoutCheck(file);
    }
    RV_MemStream converted;
    if (converted.OpenWrite() != 0) {
        file->SetErrorMessage(kOlderFile);
        return FailWithoutCheck(file);
    }
    converted.SetVersion(gProjFileVersion);
    legacy->Save(&converted);
    legacy.reset();
    converted.Rewind();
    const bool loaded = doc->Load(&converted);
    for (const RV_String& notice : converted.Notices())
        file->AddNotice(notice);
    if (loaded)
        return true;
    // A refusal that names its reason (a bound the document goes past) is the user's to read; only
    // a fault placed by a line of the converted text stays behind the one message.
    RV_String message(kOlderFile);
    const char* reason = converted.ErrorMessage();
    if (reason[0] != '\0' && !QuroIsPlacedReadError(reason)) {
        message += " ";
        message += reason;
    }
    file->SetErrorMessage(message);
    return FailWithoutCheck(file);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction from a stream
// ---------------------------------------------------------------------------------------------------

QuroDoc::QuroDoc(RV_IoStream* stream)
{
    CommonInitialization();
    auto* file = dynamic_cast<RV_FileStream*>(stream);
    const bool fromDisk = file && !stream->IsTempFile() && file->Pathname();
    // The layers open the files a killed save may have left out of step with this text.
    if (fromDisk) {
        std::vector<RV_String> notices;
        RecoverInterruptedSave(file->Pathname(), &notices, &fUnfinishedSave);
        for (const RV_String& notice : notices)
            stream->AddNotice(notice);
    }
    Load(stream);
    // The new files of a save killed before its journal, which nothing names.
    if (fromDisk)
        RemoveStaleLayerTemporaries();
}

namespace {

RV_String JoinedPaths(const std::vector<std::string>& paths)
{
    RV_String text;
    for (const std::string& path : paths) {
        if (!text.IsEmpty())
            text += ", ";
        text += path.c_str();
    }
    return text;
}

}  // namespace

void QuroDoc::RecoverInterruptedSave(const char* path, std::vector<RV_String>* notices, RV_String* outOfStep)
{
    if (!path || !*path)
        return;
    std::vector<std::string> restored;
    std::vector<RV_ReplacingSet::Unfinished> unfinished;
    RV_ReplacingSet::Recover(path, &restored, &unfinished);
    // A save killed before its journal was whole left only its new document, which nothing names.
    RV_RemoveStaleTemporaries(RV_ReplacedPath(path));
    for (const std::string& file : restored) {
        RV_String text(QuroAppString(
            "/Documents/SaveTakenBack=A save that was cut short has been taken back; this file is as it was "
            "before it:"));
        text += " ";
        text += file.c_str();
        notices->push_back(text);
    }
    for (const RV_ReplacingSet::Unfinished& set : unfinished) {
        RV_String text(
            QuroAppString("/Documents/SaveOutOfStep=A save that was cut short could not be taken "
                          "back, and its files are out of step. From that save:"));
        text += " ";
        text += JoinedPaths(set.newer);
        text += "; ";
        text += QuroAppString("/Documents/SaveOutOfStepOlder=as before it:");
        text += " ";
        text += JoinedPaths(set.older);
        text += ". ";
        text += QuroAppString(
            "/Documents/SaveOutOfStepHow=It is taken back when the document is opened where "
            "its folder can be written to.");
        notices->push_back(text);
        if (outOfStep && outOfStep->IsEmpty())
            *outOfStep = text;
    }
}

// ---------------------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------------------

std::unique_ptr<QuroDoc> QuroDoc::CopyInMemory(const char* comment)
{
    RV_MemStream stream;
    if (stream.OpenWrite() != 0)
        return nullptr;
    stream.SetVersion(gProjFileVersion);
    stream.SetExactFloats(true);
    Save(&stream, comment);
    RV_MemStream reader;
    if (stream.ErrorMessage()[0] != 0 || reader.OpenRead(stream.RawData(), stream.FileSize()) != 0)
        return nullptr;
    reader.SetVersion(gProjFileVersion);
    std::unique_ptr<QuroDoc> copy(new (std::nothrow) QuroDoc(&reader));
    if (!copy || copy->IsCorrupt())
        return nullptr;
    return copy;
}

int QuroDoc::Save(RV_IoStream* s, const char* comment)
{
    if (!s)
        return 0;
    gFileSaveDoc = this;
    fWriting = true;
    fTakenSceneFiles.clear();
    const int previousFrame = fCurFrame;
    SetCurFrame(0);

    s->WriteString(gProjMimeType);
    s->Newline();
    QuroKeywordLine(s, "version");
    s->WriteInt(gProjFileVersion);
    s->Newline();
    s->WriteString("### ");
    s->WriteString(kEndDeclaration);
    s->Newline();
    if (comment) {
        s->WriteString("### ");
        s->WriteString(comment);
        s->Newline();
        const time_t now = time(nullptr);
        char buffer[64];
        RV_String created(ctime_r(&now, buffer) ? buffer : "");
        created.TrimLeft();
        created.TrimRight();
        s->WriteString("### Created: ");
        s->WriteString(created);
        s->Newline();
    }
    for (const std::string& line : fDescription) {
        s->WriteString(line.c_str());
        s->Newline();
    }
    s->Newline();

    s->WriteString("### static values");
    s->Newline();
    QuroKeywordLine(s, "dimensions");
    s->WriteInt(fWidth);
    s->Space();
    s->WriteInt(fHeight);
    s->Newline();
    QuroKeywordLine(s, "frame_range");
    s->WriteInt(fStartFrame);
    s->Space();
    s->WriteInt(fEndFrame);
    s->Newline();
    QuroKeywordLine(s, "fps");
    s->WriteFloat(fFps);
    s->Newline();
    QuroKeywordLine(s, "back_color");
    s->WriteColor(fBackCol);
    s->Newline();
    QuroKeywordLine(s, "noise_grain");
    s->WriteInt(fNoiseGrain);
    s->Newline();
    BoolLine(s, "allow_3d", fAllow3D);
    BoolLine(s, "depth_sort", fDepthSorted);
    BoolLine(s, "distance_sort", fDistanceSorted);
    QuroKeywordLine(s, "depth_of_field");
    s->WriteBool(fDepthOfField);
    s->Space();
    s->WriteFloat(fFocusDistance);
    s->Space();
    s->WriteFloat(fFocusRange);
    s->Space();
    s->WriteFloat(fMaxBlurRadius);
    s->Newline();
    QuroKeywordLine(s, "global_render_style");
    s->WriteInt(fGlobalRenderStyle->fFillStyle);
    s->Space();
    s->WriteInt(fGlobalRenderStyle->fLineStyle);
    s->Space();
    s->WriteInt(fGlobalRenderStyle->fLayerStyle);
    s->Space();
    s->WriteBool(fGlobalRenderStyle->fMinimizeRandomness);
    s->Newline();
    QuroKeywordLine(s, "stereo_mode");
    s->WriteInt(fStereoMode);
    s->Newline();
    QuroKeywordLine(s, "stereo_separation");
    s->WriteFloat(fStereoSeparation);
    s->Newline();
    BoolLine(s, "extra_swf_frame", fExtraSWFFrame);
    QuroKeywordLine(s, "soundtrack");
    s->WritePath(fSoundtrackPath);
    s->Newline();

    s->Newline();
    s->WriteString("### styles");
    s->Newline();
    for (int i = 0; i < fStyles.Count(); i++) {
        s->WriteString("style");
        s->Newline();
        static_cast<M_Style*>(fStyles[i])->Save(s);
    }

    s->Newline();
    s->WriteString("### animated values");
    s->Newline();
    QuroChannelBlock(s, "camera_track", fCameraTrack);
    QuroChannelBlock(s, "camera_zoom", fCameraZoom);
    QuroChannelBlock(s, "camera_roll", fCameraRoll);
    QuroChannelBlock(s, "camera_pan_tilt", fCameraPanTilt);

    s->Newline();
    s->WriteString("### layers");
    s->Newline();
    for (int i = 0; i < fLayers.Count(); i++) {
        auto* layer = static_cast<QuroLayer*>(fLayers[i]);
        QuroKeywordLine(s, "layer_type");
        s->WriteInt(layer->LayerType());
        s->Newline();
        layer->Save(s);
    }
    s->Newline();
    s->WriteString("### ");
    s->WriteString(kEndLine);
    s->Newline();

    SetCurFrame(previousFrame);
    gFileSaveDoc = nullptr;
    fWriting = false;
    fTakenSceneFiles.clear();
    return 0;
}

bool QuroDoc::TakeSceneFile(const std::string& path)
{
    if (!fWriting)
        return true;
    if (std::find(fTakenSceneFiles.begin(), fTakenSceneFiles.end(), path) != fTakenSceneFiles.end())
        return false;
    fTakenSceneFiles.push_back(path);
    return true;
}

bool QuroDoc::AddSaveCompanion(const std::string& temporary, const std::string& target,
                               std::function<void()> committed)
{
    if (!fCollectingCompanions)
        return false;
    fSaveCompanions.push_back(SaveCompanion{temporary, target, std::move(committed)});
    return true;
}

void QuroDoc::FailSave(const char* message)
{
    if (fSaveError.IsEmpty())
        fSaveError = message;
}

namespace {

// cause: the journal or folder at which writing path failed, when that was not path itself.
RV_String NotWritten(const std::string& path, int error, const std::string& cause = std::string())
{
    RV_String text(QuroAppString("/Documents/FileNotWritten=The file could not be written:"));
    text += " ";
    text += path.c_str();
    text += " (";
    text += std::strerror(error != 0 ? error : EIO);
    text += ")";
    if (!cause.empty()) {
        text += "; ";
        text += QuroAppString("/Documents/FileNotWrittenAt=it failed at");
        text += " ";
        text += cause.c_str();
    }
    return text;
}

// The message of a failed call, taken where it failed: the file, the reason, the call and the path
// it was made on (the file's own too: "it failed at rename of <file>").
RV_String NotWritten(const std::string& path, const RV_WriteError& error)
{
    if (error.inPlace)
        return RV_String(error.Message(path).c_str());
    return NotWritten(path, error.error, error.At());
}

// Holds a new file's lock while the save that made it lives: the sweep of what killed saves left
// passes over it.
class HeldFile {
public:
    explicit HeldFile(int fd) : fFd(fd)
    {
        if (fFd >= 0)
            flock(fFd, LOCK_EX | LOCK_NB);
    }
    ~HeldFile()
    {
        if (fFd >= 0)
            close(fFd);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

private:
    int fFd;
};

}  // namespace

// The old files are replaced only by complete new ones: the text goes to a new file in the folder
// of the file the path leads to (a link stays a link; the rename stays on one file system), and
// the files the layers write beside it (a figure's scene) to new files beside theirs; all are
// flushed and synced, then take their names as one set, the layers' files first
// (RV_ReplacingSet). Any failure leaves every old file.
int QuroDoc::Save(const char* comment)
{
    fSaveNotices.clear();
    fSaveError = "";
    if (!fPath.IsEmpty())
        RecoverInterruptedSave(static_cast<const char*>(fPath), &fSaveNotices);
    const std::vector<RV_String> recovered = fSaveNotices;
    if (fPath.IsEmpty()) {
        fSaveError = NotWritten("", ENOENT);
        return -7;
    }
    const RV_Path finalPath(fPath);
    const std::string userPath = static_cast<const char*>(finalPath);
    const std::string replaced = RV_ReplacedPath(userPath);
    if (replaced.empty()) {
        fSaveError = NotWritten(userPath, errno);
        return -7;
    }
    // A file this user may not write is refused before anything is made beside it.
    RV_WriteError refused;
    if (!RV_MayReplace(replaced, &refused)) {
        fSaveError = NotWritten(userPath, refused);
        return -7;
    }
    std::string buffer = RV_HiddenPrefix(replaced, "tmp") + "XXXXXX";
    const int fd = mkostemp(&buffer[0], O_CLOEXEC);
    if (fd < 0) {
        // The folder, not the pattern: the temporary never had a name of its own.
        RV_WriteError notMade;
        notMade.Take("open", RV_HiddenFolder(replaced));
        fSaveError = NotWritten(userPath, notMade);
        return -7;
    }
    const HeldFile held(fd);
    fchmod(fd, NewFileMode(replaced.c_str()));
    const char* tempPath = buffer.c_str();

    RV_WriteError error;
    fSaveCompanions.clear();
    fCollectingCompanions = true;
    {
        DocumentFileStream stream(finalPath);
        if (stream.Open(tempPath, false) == 0) {
            Save(&stream, comment);
            fSaveNotices = recovered;
            fSaveNotices.insert(fSaveNotices.end(), stream.Notices().begin(), stream.Notices().end());
            stream.Finish();
        }
        error = stream.WriteError();
        if (!error.IsSet() && fsync(fd) != 0)
            error.Take("fsync", tempPath);
    }
    fCollectingCompanions = false;
    std::vector<SaveCompanion> companions;
    companions.swap(fSaveCompanions);
    RV_ReplacingSet set;
    for (const SaveCompanion& companion : companions)
        set.Add(companion.temporary, companion.target);
    set.Add(tempPath, replaced);
    if (error.IsSet() || !fSaveError.IsEmpty()) {
        if (fSaveError.IsEmpty())
            fSaveError = NotWritten(userPath, error);
        return -7;
    }
    const bool committed = set.Commit();
    // A file whose other names keep the older version is told with the save's other notices.
    for (const std::string& notice : set.Notices())
        fSaveNotices.push_back(RV_String(notice.c_str()));
    if (!committed) {
        const std::string failed = set.FailedPath() == replaced ? userPath : set.FailedPath();
        fSaveError = NotWritten(failed, set.Error());
        return -7;
    }
    for (const SaveCompanion& companion : companions) {
        if (companion.committed)
            companion.committed();
        RV_RemoveStaleTemporaries(RV_ReplacedPath(companion.target));
    }
    RV_RemoveStaleTemporaries(replaced);
    finalPath.SetType(gProjMimeType);
    fVersion = gProjFileVersion;
    fDirty = false;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------------

// The document's first and last frames, within the bound.
bool QuroDoc::LoadFrameRange(RV_IoStream* s)
{
    if (!(s->ReadInt(&fStartFrame) || Fail(s, 186)) || !(s->ReadInt(&fEndFrame) || Fail(s, 187)))
        return false;
    // Frames past the bound would take years to render and overflow frame arithmetic.
    if (!FrameInBounds(fStartFrame) || !FrameInBounds(fEndFrame)) {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Read error at line %d: the frame range %d to %d passes the limit of %d frames "
                      "either side of 0.",
                      s->CurrentLine(), fStartFrame, fEndFrame, kMaxFrame);
        s->SetErrorMessage(message);
        // What a recovery keeps of the document stays within the bound too.
        fStartFrame = std::max(-kMaxFrame, std::min(kMaxFrame, fStartFrame));
        fEndFrame = std::max(-kMaxFrame, std::min(kMaxFrame, fEndFrame));
        return false;
    }
    return true;
}

// One document keyword's values, or a layer or style; false (the stream's error set) when they
// cannot be read.
bool QuroDoc::LoadKeyword(RV_IoStream* s, const RV_String& word, int& selectedIndex, bool& haveSelected)
{
    bool ok = true;
    if (word == "dimensions") {
        ok = s->ReadInt(&fWidth) || Fail(s, 179);
        ok = ok && (s->ReadInt(&fHeight) || Fail(s, 180));
    } else if (word == "frame_range") {
        ok = LoadFrameRange(s);
    } else if (word == "fps") {
        ok = s->ReadFloat(&fFps) || Fail(s, 200);
    } else if (word == "back_color") {
        ok = s->ReadColor(&fBackCol) || Fail(s, 201);
    } else if (word == "noise_grain") {
        ok = s->ReadInt(&fNoiseGrain) || Fail(s, 202);
    } else if (word == "allow_3d") {
        ok = s->ReadBool(&fAllow3D) || Fail(s, 203);
    } else if (word == "depth_sort") {
        ok = s->ReadBool(&fDepthSorted) || Fail(s, 204);
    } else if (word == "distance_sort") {
        ok = s->ReadBool(&fDistanceSorted) || Fail(s, 205);
    } else if (word == "depth_of_field") {
        ok = (s->ReadBool(&fDepthOfField) || Fail(s, 209)) &&
             (s->ReadFloat(&fFocusDistance) || Fail(s, 210)) &&
             (s->ReadFloat(&fFocusRange) || Fail(s, 211)) && (s->ReadFloat(&fMaxBlurRadius) || Fail(s, 212));
    } else if (word == "global_render_style") {
        QuroRenderStyle* style = fGlobalRenderStyle.get();
        ok = (s->ReadInt(&style->fFillStyle) || Fail(s, 218)) &&
             (s->ReadInt(&style->fLineStyle) || Fail(s, 219)) &&
             (s->ReadInt(&style->fLayerStyle) || Fail(s, 220));
        if (ok && s->Version() >= 29)
            ok = s->ReadBool(&style->fMinimizeRandomness) || Fail(s, 223);
        else if (ok)
            style->fMinimizeRandomness = true;
    } else if (word == "stereo_mode") {
        int mode;
        ok = s->ReadInt(&mode) || Fail(s, 235);
        if (ok)
            fStereoMode = static_cast<QuroStereoMode>(mode);
    } else if (word == "stereo_separation") {
        ok = s->ReadFloat(&fStereoSeparation) || Fail(s, 242);
    } else if (word == "extra_swf_frame") {
        ok = s->ReadBool(&fExtraSWFFrame) || Fail(s, 248);
    } else if (word == "soundtrack") {
        // An old document's soundtrack becomes an audio layer that starts at the start frame.
        RV_String path;
        ok = s->ReadPath(&path) || Fail(s, 254);
        if (ok && !path.IsEmpty()) {
            auto* audio = new AudioLayer();
            audio->SetAudioFile(path);
            const RV_Path name = RV_Path(path).Name();
            audio->SetName(name.IsEmpty() ? path : name);
            audio->SetTimingOffset(1 - fStartFrame);
            AddLayer(audio, true);
            fSoundtrackPath = "";
        }
    } else if (word == "style") {
        auto* style = new M_Style(0);
        ok = style->Load(s) || Fail(s, 272);
        if (ok)
            fStyles.Add(style);
        else
            delete style;
    } else if (word == "camera_track") {
        ok = fCameraTrack.Load(s, false) || Fail(s, 289);
    } else if (word == "camera_zoom") {
        ok = fCameraZoom.Load(s, false) || Fail(s, 290);
    } else if (word == "camera_roll") {
        ok = fCameraRoll.Load(s, false) || Fail(s, 291);
    } else if (word == "camera_pan_tilt") {
        ok = fCameraPanTilt.Load(s, false) || Fail(s, 292);
    } else if (word == "layer_type") {
        int type;
        ok = s->ReadInt(&type) || Fail(s, 296);
        if (ok) {
            QuroLayer* layer = QuroLayer::CreateLayer(type);
            if (layer->Load(s)) {
                AddLayer(layer, false);
            } else {
                delete layer;
                ok = FailWithoutCheck(s);
            }
        }
    } else if (word == "selected_layer") {
        ok = s->ReadInt(&selectedIndex) || Fail(s, 313);
        haveSelected = ok;
    } else {
        QuroUnknownKeyword(s, word);
        ok = FailWithoutCheck(s);
    }
    return ok;
}

bool QuroDoc::Load(RV_IoStream* s)
{
    if (!s) {
        fCorrupt = true;
        return false;
    }
    // Layers are added unsorted and the drawing order is built once at the end (sorting after
    // every layer would make reading quadratic in the layer count). A failed read keeps the layers
    // read before the fault, finished like a whole document's: autosave recovery may offer them.
    int selectedIndex = 0;
    bool haveSelected = false;
    auto corrupt = [&](bool) {
        fCorrupt = true;
        FinishLoad(selectedIndex, haveSelected);
        return false;
    };

    RV_String word;
    if (!s->Read(&word))
        return corrupt(Fail(s, 96));
    if (word != gProjMimeType) {
        // A stranger's bytes go into an alert: only printable text, and not much of it.
        constexpr int kShown = 40;
        RV_String message("Bad file header: ");
        const char* text = word;
        int shown = 0;
        for (; text[shown] && shown < kShown; shown++) {
            const unsigned char c = static_cast<unsigned char>(text[shown]);
            message += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
        if (text[shown])
            message += "...";
        s->SetErrorMessage(message);
        return corrupt(FailWithoutCheck(s));
    }
    fVersion = -1;

    // Whether the header declared an end line, and whether the last thing read was that line.
    bool endDeclared = false;
    bool ended = false;
    // Past the header: a "# ..." line from here on is a comment of a section, not the description.
    bool inBody = false;
    fDescription.clear();
    for (;;) {
        if (!s->Read(&word)) {
            if (s->AtEOF())
                break;
            return corrupt(FailWithoutCheck(s));
        }
        if (word.IsEmpty())
            break;
        if (word.GetAt(0) == '#') {
            ended = false;
            if (!inBody && word.Left(3) != "###") {
                fDescription.push_back(std::string(word) + RestOfLine(s));
                continue;
            }
            if (word == "###") {
                char rest[64];
                if (s->ReadLine(sizeof rest, rest)) {
                    RV_String text(rest);
                    text.TrimLeft();
                    text.TrimRight();
                    endDeclared = endDeclared || text == kEndDeclaration;
                    ended = text == kEndLine;
                    continue;
                }
            }
            s->SkipLine();
            continue;
        }
        ended = false;
        inBody = inBody || word != "version";

        if (word == "version" && fVersion < 0) {
            int version;
            if (!s->ReadInt(&version))
                return corrupt(Fail(s, 120));
            if (version > gProjFileVersion) {
                s->SetErrorMessage(
                    QuroAppString("/Quro/Document/FileIsTooNew=This file is from a newer version of "
                                  "Velmora, and cannot be opened by this version."));
                return corrupt(FailWithoutCheck(s));
            }
            if (version <= 7) {
                s->SetErrorMessage(
                    "This file is from a very old version of Velmora, and must be updated with the "
                    "updater application.");
                return corrupt(FailWithoutCheck(s));
            }
            // Disk files of versions 8 to 10 are read whole by the legacy model and converted.
            if (version <= 10 && s->IsDiskFile())
                return LoadConverted(this, s) || corrupt(false);
            fVersion = version;
            s->SetVersion(version);
            continue;
        }

        if (!LoadKeyword(s, word, selectedIndex, haveSelected))
            return corrupt(false);
    }
    if (endDeclared && !ended) {
        s->SetErrorMessage("The file ends before its end line: it may have been cut short.");
        return corrupt(FailWithoutCheck(s));
    }
    FinishLoad(selectedIndex, haveSelected);
    return true;
}

void QuroDoc::FinishLoad(int selectedIndex, bool haveSelected)
{
    FullDepthSort();
    // The selection: the stored index clamped to the list, else the topmost visible layer above
    // the bottom one, else the bottom one.
    const int n = fLayers.Count();
    if (n > 0) {
        int index = 0;
        if (haveSelected) {
            index = selectedIndex < 0 ? 0 : (selectedIndex >= n ? n - 1 : selectedIndex);
        } else {
            for (int i = n - 1; i >= 1; i--) {
                if (static_cast<QuroLayer*>(fLayers[i])->IsVisible()) {
                    index = i;
                    break;
                }
            }
        }
        SetSelLayer(static_cast<QuroLayer*>(fLayers[index]));
    }
    if (fStereoSeparation > 0.0f && fStereoMode == STEREO_NONE)
        fStereoMode = STEREO_ANAGLYPH;
    RelinkStyles(nullptr);
}
