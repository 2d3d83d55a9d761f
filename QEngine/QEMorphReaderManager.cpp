/*
 * Keeps a map of morph readers keyed by upper-cased path, so that channels naming the same file
 * share one, and attaches those readers to channels as the scene keywords are parsed. The map
 * holds bare pointers: RemoveReader must clear every slot that names a reader before it goes.
 * CreateCustomReader has to run before the scene's channels are parsed, because it empties the
 * queue they join; LoadAllCustomMorphs then reads the queued ones. Injection and removal stay
 * outside the map and use a private reader that lives for one call.
 */
#include "QEngine/QEMorphReaderManager.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMorphReader.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const char kQEMorphReaderManagerFile[] = "QEngine/QEMorphReaderManager";
const char kMorphEntry[] = "cmdMorphWvdFile:";

std::string Upper(std::string s)
{
    // The cast is needed because toupper is undefined for negative values, which bytes above 127
    // become where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string FullPath(const char* path)
{
    return BKorvuPath(path != nullptr ? path : "", BPath::kAutoPath).GetFullPath().c_str();
}

bool Opens(const std::string& path)
{
    // An empty path is refused up front, so ResolvePath can pass on whatever a search left behind.
    if (path.empty())
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f != nullptr)
        std::fclose(f);
    return f != nullptr;
}

// Strips blanks from both ends, then at most one pair of quotes: `  "a b.wvd" ` gives `a b.wvd`.
// Blanks inside the quotes survive, and a lone quote stays because two characters are required.
std::string MorphTrimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(" \t\r\n");
    std::string t = s.substr(a, b - a + 1);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        t = t.substr(1, t.size() - 2);
    return t;
}

std::string RestOfLine(BFile* file, size_t limit)
{
    // One byte more than the limit leaves room for the terminator: a limit of 255 makes a 256-byte
    // buffer, and that full size is what the read is told.
    std::vector<char> text(limit + 1, '\0');
    if (file == nullptr || file->readUntilEOL(text.data(), int(text.size()), true) < 0)
        return std::string();
    return MorphTrimmed(text.data());
}

// The scene file being read, with its extension replaced by "wvd".
std::string CompanionOfScript()
{
    std::string path = gCurrentScenePath[0] != '\0' ? gCurrentScenePath : gScriptName;
    // The dot counts only after the last slash, so a folder's dot is left alone: "/a.b/scene" has
    // its dot at 2 and its slash at 4 and becomes "/a.b/scene.wvd", while "/a/s.x" becomes
    // "/a/s.wvd".
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    return path + ".wvd";
}

}  // namespace

QEMorphReaderManager& QEMorphReaderManager::Inst()
{
    // Lives until the process exits; readers outliving it still find it.
    static QEMorphReaderManager* manager = new QEMorphReaderManager();
    return *manager;
}

QEMorphReaderManager::QEMorphReaderManager() : mReaders(10) {}

QEMorphReaderManager::~QEMorphReaderManager()
{
    while (mStack != nullptr) {
        StackNode* next = mStack->next;
        delete mStack;
        mStack = next;
    }
}

// Adds no reference, and expects a key the caller has already upper-cased; null means no reader is
// registered under it.
QEMorphReader* QEMorphReaderManager::Find(const std::string& key) const
{
    void* value = nullptr;
    return mReaders.Lookup(key.c_str(), value) ? static_cast<QEMorphReader*>(value) : nullptr;
}

// Registers the reader before any file is opened, so it stays findable under its key even when the
// open fails later. Returns null only when memory runs out, after showing the error.
QEMorphReader* QEMorphReaderManager::NewReader(const char*, const std::string& key)
{
    auto* reader = new (std::nothrow) QEMorphReader();
    if (reader == nullptr) {
        BError::Show(BError::kError, 128, 81, 131);
        return nullptr;
    }
    reader->MarkCounted();
    mReaders[key.c_str()] = reader;
    return reader;
}

void QEMorphReaderManager::CreateCustomReader(const char* path)
{
    // Channels still queued from the previous scene must not be loaded with this one.
    mCustomChannels.clear();
    const std::string full = FullPath(path);
    const std::string key = Upper(full);
    // The manager holds one reference on the custom reader; the previous scene's goes once no
    // channel holds it any more.
    QEMorphReader* previous = mCustomReader;
    QEMorphReader* reader = Find(key);
    if (reader == nullptr) {
        reader = NewReader(path, key);
        if (reader != nullptr) {
            // The result of OpenFile is not needed here: a reader left with an empty path is given
            // another chance when the first channel with target vertices asks for it.
            reader->mMode = 1;
            reader->OpenFile(full.c_str(), false);
        }
    }
    mCustomReader = reader;
    // The new reference is taken before the old one is released. When the same file is loaded
    // again both pointers are the same reader, and releasing first could destroy it.
    if (reader != nullptr)
        reader->AddRef();
    if (previous != nullptr)
        previous->Release();
}

// The queue holds bare pointers, so a channel must be taken out before it is destroyed. Each
// occurrence goes, since queueing does not check for duplicates.
void QEMorphReaderManager::ForgetChannel(QETargetParm* channel)
{
    mCustomChannels.erase(std::remove(mCustomChannels.begin(), mCustomChannels.end(), channel),
                          mCustomChannels.end());
}

// The key is the path as written, upper-cased but not expanded to a full path as for the custom
// reader. A reader whose file failed to open is still returned and stays registered, so later
// requests get it back without a second attempt.
QEMorphReader* QEMorphReaderManager::CreateBuildinReader(const char* path)
{
    const std::string key = Upper(path != nullptr ? path : "");
    if (QEMorphReader* found = Find(key))
        return found;
    QEMorphReader* reader = NewReader(path, key);
    if (reader != nullptr) {
        const int opened = reader->OpenFile(path, true);
        PB_ASSERT(opened == 0, kQEMorphReaderManagerFile);
    }
    return reader;
}

void QEMorphReaderManager::SetCurrentReader(const char* path)
{
    // When no reader could be made, the current one stays in force.
    if (QEMorphReader* reader = CreateBuildinReader(path))
        mCurrentReader = reader;
}

// Saves the current reader so that a nested script can name its own morph file; EndReadScriptFile
// puts the outer one back. The calls must pair up, innermost last in and first out.
void QEMorphReaderManager::BeginReadScriptFile()
{
    mStack = new StackNode{mCurrentReader, mStack};
}

void QEMorphReaderManager::EndReadScriptFile()
{
    // An end without a begin changes nothing.
    if (mStack == nullptr)
        return;
    StackNode* top = mStack;
    mStack = top->next;
    mCurrentReader = top->reader;
    delete top;
}

// Reads the deltas of the queued channels. The queue is not emptied here, and one channel's
// failure does not stop the rest.
void QEMorphReaderManager::LoadAllCustomMorphs()
{
    for (QETargetParm* channel : mCustomChannels)
        if (channel->mMorphReader)
            channel->mMorphReader->ReadMorphParmData(channel);
}

void QEMorphReaderManager::RemoveReader(QEMorphReader* reader)
{
    // The map is searched by value because only the pointer is known. The loop ends right after
    // the removal, so the position is not used on a changed map.
    __POSITION* pos = mReaders.GetStartPosition();
    while (pos != nullptr) {
        BString key;
        void* value = nullptr;
        mReaders.GetNextAssoc(pos, key, value);
        if (value == reader) {
            mReaders.RemoveKey(key.c_str());
            break;
        }
    }
    // No slot keeps pointing at a destroyed reader.
    if (mCurrentReader == reader || mReaders.IsEmpty())
        mCurrentReader = nullptr;
    if (mCustomReader == reader)
        mCustomReader = nullptr;
    for (StackNode* n = mStack; n != nullptr; n = n->next)
        if (n->reader == reader)
            n->reader = nullptr;
}

int QEMorphReaderManager::GetWVDFileNames(BArray<BString>& names)
{
    __POSITION* pos = mReaders.GetStartPosition();
    while (pos != nullptr) {
        BString key;
        void* value = nullptr;
        mReaders.GetNextAssoc(pos, key, value);
        // Names are added behind whatever the caller's array already holds.
        names.Append(static_cast<QEMorphReader*>(value)->mPath);
    }
    return 0;
}

void QEMorphReaderManager::ForceDeleteAllReaders()
{
    // The pointers are gathered and the map emptied first, so no walk over the map is in progress
    // while readers are destroyed. The delete ignores reference counts, so no channel may use its
    // reader afterwards.
    std::vector<QEMorphReader*> all;
    __POSITION* pos = mReaders.GetStartPosition();
    while (pos != nullptr) {
        BString key;
        void* value = nullptr;
        mReaders.GetNextAssoc(pos, key, value);
        all.push_back(static_cast<QEMorphReader*>(value));
    }
    mReaders.RemoveAll();
    for (QEMorphReader* r : all)
        delete r;
    mCurrentReader = nullptr;
    mCustomReader = nullptr;
    mCustomChannels.clear();
}

void QEMorphReaderManager::TakeReader(QETargetParm* channel, QEMorphReader* reader)
{
    // Taking the same reader again keeps the arrays already lent to the channel.
    if (channel->mMorphReader.Get() == reader)
        return;
    // Arrays lent by the old reader's cache must not outlive it.
    channel->Unshare();
    channel->mMorphReader.Reset(reader);
    channel->mMorphReader.Init();
}

// ---- injection ------------------------------------------------------------------------------------

std::string QEMorphReaderManager::ResolvePath(const char* path)
{
    // Three attempts, in order: the full path, a file search whose result must also open, and the
    // answer of CheckFileFound, which is returned without a test open. An empty string means not
    // found, and OpenPrivate refuses it.
    const std::string full = FullPath(path);
    if (Opens(full))
        return full;
    BString searched(path != nullptr ? path : "");
    BString found;
    if (BFileSearch::FindFile(searched, kFileTypeAll, true, false, false) && Opens(searched.c_str()))
        return searched.c_str();
    if (BFileSearch::CheckFileFound(BString(path != nullptr ? path : ""), found))
        return found.c_str();
    return std::string();
}

int QEMorphReaderManager::InjectWVDFileMorphs(const char* path)
{
    return OnSelection(path, true);
}

int QEMorphReaderManager::RemoveWVDFileMorphs(const char* path)
{
    return OnSelection(path, false);
}

// Answers -1 only without a current scene; an unreadable file or nothing to act on still gives 0.
int QEMorphReaderManager::OnSelection(const char* path, bool inject)
{
    QEScene* scene = QEScene::msCurrentScene;
    if (scene == nullptr)
        return -1;
    std::string p = path != nullptr ? path : "";
    if (p.size() > 1023)
        p.resize(1023);
    // A free plain prop that is selected goes before the current figure.
    QEActor3D* selected = gSelectedActor;
    // A selected prop that belongs to a figure does not qualify and falls through to the scene's
    // current figure.
    if (selected != nullptr && selected->GetType() == QESceneObject::kPropID && selected->mFigure == nullptr)
        inject ? InjectMorph(selected, p.c_str()) : DeleteWVDFileMorphs(selected, p.c_str());
    else if (scene->mCurrentFigure != nullptr)
        inject ? InjectMorph(scene->mCurrentFigure, p.c_str())
               : DeleteWVDFileMorphs(scene->mCurrentFigure, p.c_str());
    return 0;
}

// Works only on targets that already exist, so the callers create the channels from the file
// first. A channel whose read fails keeps its former mBinarySource.
int QEMorphReaderManager::InjectIterateActorParms(QEActor3D* actor, QEMorphReader* reader)
{
    for (QETargetParm* channel : QEMorphTargetsOf(actor))
        if (reader->ReadMorphParmData(channel) == 0)
            channel->mBinarySource = 2;
    return 0;
}

namespace {

// A reader of its own for one injection or removal: open, or null (told to the assertion hook).
QEMorphReader* OpenPrivate(const std::string& resolved)
{
    auto* reader = new (std::nothrow) QEMorphReader();
    if (reader == nullptr)
        return nullptr;
    // Set before OpenFile, so the flag already holds while the table is read. The reader is not
    // registered with the manager; the caller owns it and deletes it.
    reader->mInjecting = true;
    if (resolved.empty() || reader->OpenFile(resolved.c_str(), true) != 0) {
        PB_ASSERT(false, kQEMorphReaderManagerFile);
        delete reader;
        return nullptr;
    }
    return reader;
}

}  // namespace

int QEMorphReaderManager::InjectMorph(QEFigure* figure, const char* path)
{
    if (figure == nullptr)
        return 0;
    QEMorphReader* reader = OpenPrivate(ResolvePath(path));
    if (reader == nullptr)
        return 0;
    reader->CreateMorphParmsFromWVD(figure);
    // Actors are numbered from 1, so the last index is Count() itself: three actors are 1, 2 and
    // 3.
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        InjectIterateActorParms(figure->mActorList.NthItem(i), reader);
    delete reader;
    return 0;
}

int QEMorphReaderManager::InjectMorph(QEActor3D* prop, const char* path)
{
    if (prop == nullptr)
        return 0;
    QEMorphReader* reader = OpenPrivate(ResolvePath(path));
    if (reader == nullptr)
        return 0;
    reader->CreateMorphParmsFromWVD(prop, false);
    InjectIterateActorParms(prop, reader);
    delete reader;
    return 0;
}

// The file's table tells which morphs to remove, so the file must still open; otherwise the figure
// stays as it is. No deltas are read here.
int QEMorphReaderManager::DeleteWVDFileMorphs(QEFigure* figure, const char* path)
{
    QEMorphReader* reader = figure != nullptr ? OpenPrivate(ResolvePath(path)) : nullptr;
    if (reader == nullptr)
        return 0;
    reader->DeleteMorphParmsFromWVD(figure);
    delete reader;
    return 0;
}

int QEMorphReaderManager::DeleteWVDFileMorphs(QEActor3D* prop, const char* path)
{
    QEMorphReader* reader = prop != nullptr ? OpenPrivate(ResolvePath(path)) : nullptr;
    if (reader == nullptr)
        return 0;
    reader->DeleteMorphParmsFromWVD(prop, false);
    delete reader;
    return 0;
}

// ---- scene keywords -------------------------------------------------------------------------------

long parmBlockCmd_targetUseBinaryMorph(BFile* file, QEParser* parser, char*, char*, void*)
{
    int v = 0;
    if (file == nullptr || !file->getint(&v))
        return 0;
    QEParm* parm = parser != nullptr ? static_cast<QEParm*>(parser->GetData()) : nullptr;
    // Parameters of other kinds give null and are ignored, as is a keyword value of 0.
    auto* channel =
        parm != nullptr && parm->GetType() == QETargetParm::kID ? dynamic_cast<QETargetParm*>(parm) : nullptr;
    if (channel == nullptr || v == 0)
        return 0;
    QEMorphReaderManager& manager = QEMorphReaderManager::Inst();
    channel->mBinarySource = v;
    if (v == 1) {
        QEActor3D* actor = channel->GetActor();
        std::string own;
        // The first attribute with text after the marker names the actor's own file and beats the
        // current reader. sizeof counts the terminator, hence the minus 1: 16 characters are
        // skipped, and "cmdMorphWvdFile:a.wvd" yields "a.wvd".
        if (actor != nullptr)
            for (const std::string& a : actor->mAttributes)
                if (size_t at = a.find(kMorphEntry); at != std::string::npos && own.empty())
                    own = a.substr(at + sizeof kMorphEntry - 1);
        QEMorphReaderManager::TakeReader(
            channel, own.empty() ? manager.mCurrentReader : manager.CreateBuildinReader(own.c_str()));
    } else if (v == 2) {
        QEMorphReader* reader = manager.mCustomReader;
        QEMorphReaderManager::TakeReader(channel, reader);
        if (reader != nullptr && channel->mTargetVertCount > 0) {
            // The companion file is looked for only while the reader has no path. mMissing
            // remembers a failed search, so the host is not asked again for each further channel.
            if (reader->mPath.IsEmpty() && QEMorphReader::msFindFileProc != nullptr && !reader->mMissing) {
                BString found;
                if (QEMorphReader::msFindFileProc(CompanionOfScript().c_str(), "*.wvd", found))
                    reader->OpenFile(found.c_str(), false);
                else
                    reader->mMissing = true;
            }
            // Only channels whose reader has a path are queued; their deltas wait for
            // LoadAllCustomMorphs.
            if (!reader->mPath.IsEmpty())
                manager.mCustomChannels.push_back(channel);
        }
    } else {
        PB_ASSERT(false, kQEMorphReaderManagerFile);
        // The unknown value was already stored above, so it is taken back to 0.
        channel->mBinarySource = 0;
    }
    return 0;
}

long tovelDocCmd_morphBinaryFile(BFile* file, QEParser*, char*, char* value, void*)
{
    // The path may arrive as the parsed value or still stand on the line; the line is read only
    // when the value is blank.
    std::string path = MorphTrimmed(value != nullptr ? value : "");
    if (path.empty())
        path = RestOfLine(file, 255);
    if (path.size() > 255)
        path.resize(255);
    QEMorphReaderManager::Inst().SetCurrentReader(path.c_str());
    return 0;
}

long tovelDocCmd_injectWVDFileMorphs(BFile* file, QEParser*, char*, char*, void*)
{
    // The limit of 1023 matches the length to which OnSelection cuts a path.
    QEMorphReaderManager::Inst().InjectWVDFileMorphs(RestOfLine(file, 1023).c_str());
    return 0;
}

long tovelDocCmd_removeWVDFileMorphs(BFile* file, QEParser*, char*, char*, void*)
{
    QEMorphReaderManager::Inst().RemoveWVDFileMorphs(RestOfLine(file, 1023).c_str());
    return 0;
}
