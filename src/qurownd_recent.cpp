// The main window's recent files and its autosave: the five documents opened or saved last, and
// the open document written every 30 seconds to "Autosave.vlmr" in the preferences folder, offered
// for recovery at the next start and deleted at a normal end.
//
// The autosave file belongs to the window that holds an exclusive flock on "Autosave.vlmr.lock"
// beside it (rv_base/rv_lockfile.h), removed with the autosave file at a normal end. A second
// instance sharing the preferences folder gets no lock: it neither offers the file for recovery,
// nor overwrites it, nor deletes it. Each write goes to a unique temporary file
// in the same folder, renamed over the autosave file once complete, so a crash during a write never
// leaves half a document to recover.
#include "src/qurownd.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_lockfile.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_message.h"
#include "rv_widgets/rv_alert.h"
#include "src/mainlayer.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const char* QurowndRecentText(const char* keyAndDefault)
{
    return QuroAppString(keyAndDefault);
}

// The built-in start-up document: "StartupFile.vlmr" in the "Startup" folder of the application.
RV_Path QurowndRecentBuiltInStartupFile()
{
    RV_Path path = RV_App::AppDir();
    if (path.IsEmpty())
        return path;
    path.Append("Startup");
    path.Append("StartupFile.vlmr");
    return path;
}

std::string RecentKey(int index)
{
    return "RecentFile" + std::to_string(index + 1);
}

// The autosave's header comment names the document it keeps: its path, or the name of one never
// saved. One line: a control character in the path shows as '?'.
const char kAutosaveOf[] = "Autosave of: ";

std::string AutosaveComment(const QuroDoc& doc)
{
    std::string source = doc.HasPath() ? doc.Path() : doc.Name();
    for (char& c : source) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    }
    return kAutosaveOf + source;
}

// What the autosave file's header names, else empty (a file written before the header said it).
std::string AutosaveSource(const RV_Path& autosave)
{
    FILE* file = fopen(autosave, "rb");
    if (!file)
        return "";
    const std::string prefix = std::string("### ") + kAutosaveOf;
    std::string source;
    char line[4096];
    // The header's lines come first, before the first section.
    for (int i = 0; i < 6 && fgets(line, sizeof line, file); ++i) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.compare(0, prefix.size(), prefix) == 0) {
            source = text.substr(prefix.size());
            break;
        }
    }
    fclose(file);
    return source;
}

// The offer's middle line: the document the autosave keeps and where its copy lies.
std::string RecoveryDetails(const RV_Path& autosave)
{
    const std::string source = AutosaveSource(autosave);
    std::string said;
    if (!source.empty()) {
        const RV_Path from(source.c_str());
        const std::string folder(static_cast<const char*>(from.Parent()));
        said = "\"" + std::string(static_cast<const char*>(from.Name())) + "\" ";
        if (source.find('/') == std::string::npos)
            said += QurowndRecentText("/Windows/Main/AutoSaveNeverSaved=(never saved)");
        else
            said += QurowndRecentText("/Windows/Main/AutoSaveFolder=in") + std::string(" ") + folder;
        said += "; ";
    }
    said += QurowndRecentText("/Windows/Main/AutoSaveCopy=its recovered copy is") + std::string(" ") +
            static_cast<const char*>(autosave) + ".";
    return said;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Recent files
// ---------------------------------------------------------------------------------------------

void QuroWnd::AddToRecentFiles(const char* path)
{
    const RV_Path added(path);
    // The autosave file is no document of the user's: a recovered one has no path of its own.
    if (added.IsEmpty() || added == QurowndRecentBuiltInStartupFile() || added == fAutosavePath)
        return;
    int found = 4;
    for (int i = 0; i < 5; ++i) {
        if (fRecentFiles[i] == added) {
            found = i;
            break;
        }
    }
    for (int i = found; i > 0; --i)
        fRecentFiles[i] = fRecentFiles[i - 1];
    fRecentFiles[0] = added;
    if (!RV_App::gApp)
        return;
    for (int i = 0; i < 5; ++i) {
        if (!fRecentFiles[i].IsEmpty())
            RV_App::gApp->Prefs()->Set(RecentKey(i).c_str(), static_cast<const char*>(fRecentFiles[i]));
    }
    if (fMainLayer)
        fMainLayer->UpdateRecentFilesMenu();
}

// ---------------------------------------------------------------------------------------------
// Autosave
// ---------------------------------------------------------------------------------------------

void QuroWnd::LockAutosave()
{
    if (fAutosaveLock >= 0 || fAutosavePath.IsEmpty())
        return;
    // Another instance holding it keeps the autosave file; one killed left it to be taken over.
    fAutosaveLock = RV_TakeLockFile(std::string(static_cast<const char*>(fAutosavePath)) + ".lock", 0);
}

void QuroWnd::ReleaseAutosave()
{
    if (fAutosaveLock < 0)
        return;
    fAutosavePath.DeleteFile();
    RV_DropLockFile(std::string(static_cast<const char*>(fAutosavePath)) + ".lock", fAutosaveLock);
    fAutosaveLock = -1;
}

bool QuroWnd::RecoverAutosave()
{
    LockAutosave();
    if (!OwnsAutosave() || !fAutosavePath.FileExists())
        return false;
    const std::string details = RecoveryDetails(fAutosavePath);
    const int answer = RV_Alert(
        this, 1,
        QurowndRecentText("/Windows/Main/AutoSaveRecover1=It appears that a file was not properly saved "
                          "last time."),
        details.c_str(), QurowndRecentText("/Windows/Main/AutoSaveRecover2=Would you like to recover it?"),
        QurowndRecentText("/Strings/Yes=Yes"), QurowndRecentText("/Strings/No=No"), nullptr);
    if (answer != 0)
        return false;
    const int incomplete = OpenIncompleteAutosave();
    if (incomplete < 0)
        return false;
    if (incomplete == 0)
        OnFileOpen(fAutosavePath);
    if (fDoc) {
        fDoc->SetPath("");
        fDoc->SetName(QurowndRecentText("/Windows/Main/RecoveredFile=Recovered File.vlmr"));
        // Its only copy is the autosave file, deleted at the end: closing must ask to save it.
        fDoc->SetDirty(true);
        UpdateTitle();
    }
    return true;
}

// An autosave cut off mid-way (the program ended while writing, the disk filled) holds the layers
// before the cut: they are offered with a warning. The recovered document never has a path, so
// it cannot overwrite the original. 1 when opened so, -1 when the user declined, 0 when the file
// reads whole (or not at all): then the normal open takes it.
int QuroWnd::OpenIncompleteAutosave()
{
    RV_FileStream stream;
    if (stream.Open(fAutosavePath, true) != 0)
        return 0;
    std::unique_ptr<QuroDoc> doc(new QuroDoc(&stream));
    if (!doc->IsCorrupt() || doc->CountLayers() == 0)
        return 0;
    const RV_String error = ReadFaultForUser(stream.ErrorMessage(), fAutosavePath);
    stream.Close();
    const int answer = RV_Alert(
        this, 1,
        QurowndRecentText(
            "/Windows/Main/AutoSaveIncomplete1=The recovered file is incomplete: only part of it "
            "could be read."),
        error, QurowndRecentText("/Windows/Main/AutoSaveIncomplete2=Open the part that could be read?"),
        QurowndRecentText("/Strings/Open=Open"), QurowndRecentText("/Strings/Cancel=Cancel"), nullptr);
    if (answer != 0)
        return -1;
    OnFileClose();
    if (fDoc)
        return -1;
    fDoc = doc.release();
    TakeDocument();
    if (fMainLayer)
        fMainLayer->ActivateTool(fLastTool);
    return 1;
}

void QuroWnd::AutosaveTick()
{
    if (!fDoc || !QuroGlobals::AutoSave || fRendering || !OwnsAutosave())
        return;
    if (fMainLayer && fMainLayer->IsPlaying())
        return;
    // The bone tools work on the rest pose at frame 0, where a save would catch a pose midway.
    const RV_String tool(fDoc->CurrentTool());
    if (fDoc->CurFrame() == 0 && (tool == "RV_ManipulateBones" || tool == "RV_BoneStrength"))
        return;

    // Each failure is taken at its call, as the document's own save takes it: the alert names the
    // failed call's reason, not a guess.
    RV_WriteError error;
    std::string temp = std::string(static_cast<const char*>(fAutosavePath)) + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error.Take("open", temp);
        AutosaveFailed(error);
        return;
    }
    const bool dirty = fDoc->IsDirty();
    {
        RV_FileStream stream;
        if (stream.Open(temp.c_str(), false) == 0) {
            stream.SetTempFile(true);
            fDoc->Save(&stream, AutosaveComment(*fDoc).c_str());
            stream.Finish();
        }
        error = stream.WriteError();
    }
    fDoc->SetDirty(dirty);
    if (!error.IsSet() && fsync(fd) != 0)
        error.Take("fsync", temp);
    close(fd);
    if (!error.IsSet() && rename(temp.c_str(), fAutosavePath) != 0)
        error.Take("rename", temp);
    if (error.IsSet()) {
        unlink(temp.c_str());
        AutosaveFailed(error);
    }
}

// Said once a session: a folder that cannot be written stays so, and an alert every 30 seconds
// would make the window unusable.
void QuroWnd::AutosaveFailed(const RV_WriteError& error)
{
    if (fAutosaveWarned)
        return;
    fAutosaveWarned = true;
    const std::string why = std::string(static_cast<const char*>(fAutosavePath)) + " (" + error.Reason() +
                            "; it failed at " + error.At() + ")";
    RV_Alert(this, 1,
             QurowndRecentText(
                 "/Windows/Main/AutoSaveFailed1=The open document could not be kept aside for recovery."),
             why.c_str(), QurowndRecentText("/Windows/Main/AutoSaveSaveNow=Save your work with File > Save."),
             QurowndRecentText("/Strings/OK=OK"), nullptr, nullptr);
}
