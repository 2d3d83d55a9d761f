#include "Plugin/KorvuSdk/KvrUniverse.h"

#include "Base/BFileSearch.h"
#include "Base/BKorvuPath.h"
#include "Base/BaseEnviorment.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Initialize.h"
#include "Plugin/KorvuSdk/KvrGlobalContext.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <locale>
#include <new>
#include <string>

KvrUniverse* KvrUniverse::msActiveUniverse = nullptr;
int32_t KvrUniverse::sKvrUniverseCount = 0;
bool KvrUniverse::sCPBInitialized = false;

namespace {
constexpr size_t kContentRootMax = sizeof gKorvuPrefs.contentRoot - 1;  // 1,023 characters
constexpr int kPrefsList = 1032;
constexpr int kAppPrefsEntry = 81;
constexpr int kUserPrefsEntry = 6;
constexpr const char* kDefaultPrefsName = "SdkPrefs.txt";

void CopyContentRoot(char (&field)[sizeof gKorvuPrefs.contentRoot], const char* root)
{
    std::strncpy(field, root, kContentRootMax);
    field[kContentRootMax] = '\0';
}

// The file an entry of the preference list names: a folder entry (ending in ':') or a missing one
// stands for the default name; a colon path is relative to `folder`.
std::string PrefsFile(const std::string& folder, int entry)
{
    BString text;
    std::string name;
    if (gXMLStringRes && gXMLStringRes->GetStringResNoAssert(kPrefsList, entry, text, false, false))
        name = text.c_str();
    if (name.empty() || name.back() == ':')
        name = kDefaultPrefsName;
    while (!name.empty() && name.front() == ':')
        name.erase(0, 1);
    for (char& c : name) {
        if (c == ':')
            c = '/';
    }
    if (folder.empty())
        return std::string();
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsPrefsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One preference file into (contentRoot, writeLog); a file that does not open changes nothing.
void ReadPrefsFile(const std::string& path, BString& contentRoot, bool& writeLog)
{
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in)
        return;
    in.imbue(std::locale::classic());
    std::string word;
    while (in >> word) {
        if (word == "WRITE_FILE_SEARCH_LOG") {
            long value = 0;
            if (!(in >> value))
                return;
            writeLog = value != 0;
        } else if (word == "CONTENT_ROOT_PATH") {
            while (in.peek() != EOF && IsPrefsBlank(static_cast<char>(in.peek())))
                in.get();
            std::string line;
            if (in.peek() == EOF || !std::getline(in, line))
                return;
            if (line.size() > kContentRootMax)
                line.resize(kContentRootMax);
            while (!line.empty() && IsPrefsBlank(line.back()))
                line.pop_back();
            if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
                line = line.substr(1, line.size() - 2);
            contentRoot = BString(line.c_str());
        }
    }
}
}  // namespace

long KvrReadPrefFileForSdk(BString& contentRoot, bool& writeLog)
{
    ReadPrefsFile(PrefsFile(BKorvuPath::KorvuRootPathStr().c_str(), kAppPrefsEntry), contentRoot, writeLog);
    ReadPrefsFile(PrefsFile(KorvuUserPrefsPath().GetFullPath().c_str(), kUserPrefsEntry), contentRoot,
                  writeLog);
    return 0;
}

bool dirContainerFilter(bool, uint32_t, const KvrCatalogInfo* info, const char* posixPath, const char*,
                        void* userData)
{
    if (!info || (info->nodeFlags & kKvrNodeIsDirectory) == 0 || !posixPath || !userData)
        return true;
    if (strnlen(posixPath, 1024) >= 1024)
        return true;
    BFileSearch::AddSearchPath(BPath(posixPath), *static_cast<const uint32_t*>(userData), true, false);
    return false;
}

void Korvu_Command(long code)
{
    if (QEScene* scene = QEScene::msCurrentScene)
        scene->NotifyHandler(code, nullptr);
}

// ---- construction ----------------------------------------------------------------------------------

KvrUniverse::KvrUniverse(const BPath& appFolder, EInstancedBy kind)
    : mStarted(0),
      mContext(nullptr),
      mEngineUniverse(nullptr),
      mAppFolder(appFolder),
      mPrevious(nullptr),
      mNext(nullptr),
      mInstancedBy(kind)
{
    ++sKvrUniverseCount;
    if (!msActiveUniverse && !sCPBInitialized)
        InitializeMeOnce();
    const std::string app = mAppFolder.GetFullPath().c_str();
    BKorvuPath::SetAppFolder(app.c_str());

    // Our string reader owns the streams it opens, so the fifth kind needs no stream deleter.
    if (!gXMLStringRes) {
        const std::string languages = app.empty() ? std::string() : app + "/StringTables.xml";
        XMLStringRes* table = new (std::nothrow) XMLStringRes(languages.c_str(), false);
        if (table) {
            gXMLStringRes = table;
            if (!table->IsOpen() || !table->SetLang("English")) {
                delete table;
                gXMLStringRes = nullptr;
            }
        }
    }

    bool writeLog = false;
    KvrReadPrefFileForSdk(mContentRoot, writeLog);
    if (!mContentRoot.IsEmpty()) {
        CopyContentRoot(gKorvuPrefs.contentRoot, mContentRoot.c_str());
    } else {
        CopyContentRoot(gKorvuPrefs.contentRoot, app.c_str());
        mContentRoot = BString(app.c_str());
    }
    BFileSearch::AppendRootPathStr(mContentRoot);
    BFileSearch::AppendRootPathStr(BKorvuPath::KorvuRootPathStr());
    BFileSearch::smWriteLogFile = writeLog;
    BPath log = QEUniverse::KorvuTempPath();
    log.AppendPath("debugBFileSearch.log");
    BFileSearch::smWriteLogFilePath = log;

    QEUniverse::InitLibraries();
    BaseEnviorment::korvuSDKOnly = true;

    mContext = new KvrGlobalContext();
    // Each engine universe makes a geometry cache of its own: the active universe's stays in the
    // globals meanwhile.
    QEGeomHandler* const activeCache = gGeomHandler;
    gGeomHandler = nullptr;
    mEngineUniverse = new QEUniverse(mAppFolder, kind, nullptr);
    gGeomHandler = activeCache;
}

KvrUniverse::~KvrUniverse()
{
    RemoveFromList();
    QETextureHandler* const textures = mContext->mTextureHandler;
    QEGeomHandler* const cache = mEngineUniverse->mGeomHandler;
    if (gTextureHandler == textures && textures)
        gTextureHandler = nullptr;
    delete textures;
    mContext->mTextureHandler = nullptr;
    mContext->mGeomHandler = nullptr;  // the engine universe's own, freed with it
    if (gGeomHandler == cache && cache)
        gGeomHandler = nullptr;
    if (QEUniverse::msTheUniverse == mEngineUniverse)
        QEUniverse::msTheUniverse = msActiveUniverse ? msActiveUniverse->mEngineUniverse : nullptr;
    delete mEngineUniverse;
    delete mContext;
    --sKvrUniverseCount;
    if (!msActiveUniverse && sKvrUniverseCount == 0 && sCPBInitialized) {
        CPB_Initialize::Destroy();
        sCPBInitialized = false;
    }
}

void KvrUniverse::InitializeMeOnce()
{
    if (sCPBInitialized)
        return;
    // The platform layer has no resource files: the current one is none.
    CPB_Initialize::Create(0, static_cast<unsigned>(-1));
    sCPBInitialized = true;
}

// ---- start and activity ----------------------------------------------------------------------------

long KvrUniverse::BigBang()
{
    mStarted = 0;
    KvrGlobalContext& c = *mContext;
    QETextureHandler* const oldTextures = c.mTextureHandler;
    // The values a start keeps; everything else starts again from the defaults.
    QEMovie* const movie = c.mMovie;
    QEActor3D* const selected = c.mSelectedActor;
    const int32_t drawingOffscreen = c.mDrawingOffscreen;
    const int32_t boxesAlways = c.mBoxesAlways;
    const int32_t printerXres = c.mPrinterXres;
    const int32_t printerYres = c.mPrinterYres;
    const uint8_t hiRezPrinting = c.mHiRezPrinting;
    const RGBColor foreground = c.mForegroundColor;
    const RGBColor shadow = c.mShadowColor;
    const RGBColor background = c.mBackgroundColor;
    c.InitVarsToDefaults();
    c.mMovie = movie;
    c.mSelectedActor = selected;
    c.mDrawingOffscreen = drawingOffscreen;
    c.mBoxesAlways = boxesAlways;
    c.mPrinterXres = printerXres;
    c.mPrinterYres = printerYres;
    c.mHiRezPrinting = hiRezPrinting;
    c.mForegroundColor = foreground;
    c.mShadowColor = shadow;
    c.mBackgroundColor = background;
    CopyContentRoot(c.mKorvuPrefs.contentRoot, mContentRoot.c_str());
    c.mBgHRes = 65536.0;
    c.mBgVRes = 65536.0;
    gDefaultVolumeRefNum = 0;
    our_vrefnum = 0;
    acquire_start = 0;
    export_start = 0;

    // The engine universe filled the name tables when it was the first; a later one loads them
    // only while they are still empty.
    if (!msActiveUniverse && gStrArray[0][0] == '\0')
        ReadGlobalStrings();
    c.mGeomHandler = mEngineUniverse->mGeomHandler;
    if (!c.mGeomHandler)
        return -3;
    // A second start replaces the handler of the first.
    if (oldTextures && gTextureHandler == oldTextures)
        gTextureHandler = nullptr;
    delete oldTextures;
    c.mTextureHandler = new (std::nothrow) QETextureHandler(nullptr);
    if (!c.mTextureHandler)
        return -4;
    QEQuenfelInterface::AddStdShaderNodes();

    mStarted = 1;
    if (msActiveUniverse && msActiveUniverse != this)
        InsertBeforeActive();
    QEUniverse::msTheUniverse = mEngineUniverse;
    MakeActive(this);
    return 0;
}

void KvrUniverse::InsertBeforeActive()
{
    KvrUniverse* const active = msActiveUniverse;
    if (mPrevious || mNext || active->mPrevious == this)
        return;  // already listed
    mPrevious = active->mPrevious;
    mNext = active;
    if (mPrevious)
        mPrevious->mNext = this;
    active->mPrevious = this;
    active->mContext->SaveContext();
}

void KvrUniverse::MakeActive(KvrUniverse* next)
{
    msActiveUniverse = next;
    if (next) {
        QEUniverse::msTheUniverse = next->mEngineUniverse;
        next->mContext->LoadContext();
    }
}

long KvrUniverse::Activate()
{
    if (!mStarted)
        return -1;
    if (msActiveUniverse != this) {
        QEUniverse::msTheUniverse = mEngineUniverse;
        if (msActiveUniverse)
            msActiveUniverse->mContext->SaveContext();
        MakeActive(this);
    }
    return 0;
}

long KvrUniverse::Deactivate()
{
    if (!mStarted)
        return -1;
    if (!msActiveUniverse)
        return -2;
    if (msActiveUniverse != this)
        return -3;
    mContext->SaveContext();
    MakeActive(mNext ? mNext : mPrevious);
    return 0;
}

long KvrUniverse::AddToList()
{
    if (!mStarted)
        return -1;
    if (msActiveUniverse && msActiveUniverse != this)
        InsertBeforeActive();
    MakeActive(this);
    return 0;
}

long KvrUniverse::RemoveFromList()
{
    if (!mStarted)
        return -1;
    if (msActiveUniverse == this) {
        mContext->SaveContext();
        MakeActive(mPrevious ? mPrevious : mNext);
    } else if (QEUniverse::msTheUniverse == mEngineUniverse && msActiveUniverse) {
        QEUniverse::msTheUniverse = msActiveUniverse->mEngineUniverse;
    }
    if (mPrevious)
        mPrevious->mNext = mNext;
    if (mNext)
        mNext->mPrevious = mPrevious;
    mPrevious = nullptr;
    mNext = nullptr;
    return 0;
}
