#include "rv_platform/rv_app.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_memory.h"
#include "rv_base/rv_stringlist.h"
#include "rv_base/rv_thread.h"
#include "rv_imageio/rv_imagecache.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_movieio/qtwriter.h"
#include "rv_platform/rv_app_fonts.h"
#include "rv_platform/rv_backend.h"
#include "rv_platform/rv_docchannel_linux.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

RV_App* RV_App::gApp = nullptr;
RV_String RV_App::fArguments;
bool RV_App::gDisableCursors = false;
RV_Path gStartupFilePath;

namespace {

// Writes text into an HTML page with &, <, > and " as character entities.
void WriteHtmlEscaped(FILE* file, const char* text)
{
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '&':
                fputs("&amp;", file);
                break;
            case '<':
                fputs("&lt;", file);
                break;
            case '>':
                fputs("&gt;", file);
                break;
            case '"':
                fputs("&quot;", file);
                break;
            default:
                fputc(*p, file);
                break;
        }
    }
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The movie writer's settings live in the application's preferences.
void LoadMovieSettings(QTCompression* settings)
{
    if (!RV_App::gApp)
        return;
    const RV_Message* prefs = RV_App::gApp->Prefs();
    int value = 0;
    if (prefs->Get("qtCodec", &value))
        settings->codec = static_cast<uint32_t>(value);
    if (prefs->Get("qtDepth", &value))
        settings->depth = value;
    if (prefs->Get("qtQuality", &value) && value >= 0 && value <= 5)
        settings->qualityStep = value;
}

void SaveMovieSettings(const QTCompression& settings)
{
    if (!RV_App::gApp)
        return;
    RV_Message* prefs = RV_App::gApp->Prefs();
    prefs->Set("qtCodec", static_cast<int>(settings.codec));
    prefs->Set("qtDepth", settings.depth);
    prefs->Set("qtQuality", settings.qualityStep);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

RV_App::RV_App(const char* name, const char* version, bool loadStrings)
    : fName(name),
      fVersion(version),
      fLoadStrings(loadStrings),
      fQuitting(false),
      fLock(RV_CreateMutex("App Lock")),
      fStringsLoaded(false),
      fLocaleKnown(false)
{
    gApp = this;
    QTWriter::SetSettingsStore({LoadMovieSettings, SaveMovieSettings});
    fImageNames.reserve(4);
    fImages.reserve(4);
}

RV_App::~RV_App()
{
    RV_DestroyMutex(fLock);
    if (gApp == this)
        gApp = nullptr;  // nothing may reach a destroyed application through it
}

void RV_App::HandleMessage(RV_Message*) {}

void RV_App::ReadyToRun(const char*) {}

void RV_App::OnQuit() {}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down of the framework
// ---------------------------------------------------------------------------------------------

void RV_App::InitRVSystem()
{
    RV_VerifyBasics();
    srand(static_cast<unsigned>(time(nullptr)));
    RV_ImageOps::InitAlphaTables();
    // The standard cursors (RV_Cursor::InitStandardCursors) start here once they are built.
    RV_ImageIo::InitImageLoader();
    if (FT_Init_FreeType(&gFTLibrary) != 0) {
        gFTLibrary = nullptr;
        return;  // no fonts, movies or audio without FreeType
    }
    RV_Font** fonts[6] = {&gRegularSmallFont, &gBoldSmallFont, &gItalicSmallFont,
                          &gRegularLargeFont, &gBoldLargeFont, &gItalicLargeFont};
    for (int i = 0; i < 6; ++i)
        *fonts[i] = RVi_EmbeddedBitmapFont(i);
    gRegularFont = gRegularSmallFont;
    gBoldFont = gBoldSmallFont;
    gItalicFont = gItalicSmallFont;
    // Movies (RV_InitQuickTime) start in the application's RV_Main and audio (RV_InitAudio) with a
    // window's first sound mixer: their library lies above this one.
}

void RV_App::ShutdownRVSystem()
{
    // Audio (RV_ExitAudio) stops at the end of the application's RV_Main.
    RV_Font** fonts[6] = {&gRegularSmallFont, &gBoldSmallFont, &gItalicSmallFont,
                          &gRegularLargeFont, &gBoldLargeFont, &gItalicLargeFont};
    for (RV_Font** font : fonts) {
        if (*font)
            RVi_DeleteFont(*font);
        *font = nullptr;
    }
    gRegularFont = gBoldFont = gItalicFont = nullptr;
    if (gFTLibrary) {
        FT_Done_FreeType(gFTLibrary);
        gFTLibrary = nullptr;
    }
    RV_ImageIo::ExitImageLoader();
    RV_ImageCache::Shutdown();
    // The standard cursors (RV_Cursor::FreeStandardCursors) are released here once they are built.
}

// ---------------------------------------------------------------------------------------------
// Run and quit
// ---------------------------------------------------------------------------------------------

void RV_App::Run()
{
    // An empty folder (no home, no executable) means no file: nothing is read from or written to
    // the working directory. The user's file is read where it lies, and its folder made only by a
    // run that saves, into the folder it was read from (the window may have pointed the user's
    // folders at a private home of the run meanwhile).
    const RV_Path userFolder = PrefsDirToRead();
    RV_Path userFile = userFolder;
    if (!userFile.IsEmpty()) {
        userFile.Append(fName + fVersion + ".user.settings");
        fPrefs.Load(userFile);
    }
    RV_Path appFile = AppPrefsDir();
    if (!appFile.IsEmpty()) {
        appFile.Append(fName + fVersion + ".app.settings");
        fAppPrefs.Load(appFile);
    }
    fPrefs.Set("Locale", PreferredLocalization());
    if (fLoadStrings)
        LoadAppStrings();
    LoadCustomFonts();
    LoadCustomColors();

    ReadyToRun(gStartupFilePath);
    if (!fQuitting)
        RVi_GetBackend()->RunEventLoop();

    OnQuit();
    if (!fWritesPrefs)
        return;
    SaveCustomColors();
    if (!userFile.IsEmpty() && PrefsDir() == userFolder)
        fPrefs.Save(userFile);
    if (!appFile.IsEmpty())
        fAppPrefs.Save(appFile);
}

void RV_App::Quit()
{
    fQuitting = true;
    // The script console (RV_LuaConsole::ShutdownConsole) closes here once the scripting library
    // is part of the build.
    RVi_GetBackend()->QuitEventLoop();
}

bool RV_App::Lock(int timeout)
{
    return RV_LockMutex(fLock, timeout);
}

void RV_App::Unlock()
{
    RV_UnlockMutex(fLock);
}

// ---------------------------------------------------------------------------------------------
// The desktop
// ---------------------------------------------------------------------------------------------

void RV_App::LaunchFile(const char* path)
{
    RVi_GetBackend()->LaunchFile(path);
}

void RV_App::LaunchURL(const char* url)
{
    if (!url)
        return;
    RV_Path page = PrefsDir();
    if (page.IsEmpty())
        return;
    page.Append(".temp.html");
    FILE* file = fopen(page, "w");
    if (!file)
        return;
    fputs("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n", file);
    fputs("<html>\n<head>\n<title>Redirect</title>\n", file);
    fputs("<meta http-equiv=\"REFRESH\" content=\"0;url=", file);
    WriteHtmlEscaped(file, url);
    fputs("\">\n</head>\n<body>\n<a href=\"", file);
    WriteHtmlEscaped(file, url);
    fputs("\">", file);
    WriteHtmlEscaped(file, url);
    fputs("</a>\n</body>\n</html>\n", file);
    const bool written = fclose(file) == 0;
    if (written)
        LaunchFile(page);
}

// ---------------------------------------------------------------------------------------------
// The command line
// ---------------------------------------------------------------------------------------------

RV_String RV_App::JoinArguments(int argc, const char* const* argv)
{
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        joined += '"';
        int backslashes = 0;
        for (const char* p = argv[i] ? argv[i] : "";; ++p) {
            if (*p == '\\') {
                ++backslashes;
                continue;
            }
            if (*p == '"' || *p == 0) {
                // Backslashes before a quote are doubled; a quote inside gets one more.
                joined.append(static_cast<size_t>(backslashes) * 2, '\\');
                if (*p == 0)
                    break;
                joined += "\\\"";
            } else {
                joined.append(static_cast<size_t>(backslashes), '\\');
                joined += *p;
            }
            backslashes = 0;
        }
        joined += "\" ";
    }
    RV_String text(joined.c_str());
    text.TrimLeft();
    text.TrimRight();
    return text;
}

void RV_App::SplitArguments(const char* joined, RV_StringList* arguments)
{
    arguments->Clear();
    if (!joined)
        return;
    const char* p = joined;
    for (;;) {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            return;
        std::string argument;
        bool quoted = false;
        while (*p && (quoted || !IsBlank(*p))) {
            if (*p == '\\') {
                int backslashes = 0;
                while (*p == '\\') {
                    ++backslashes;
                    ++p;
                }
                if (*p == '"') {
                    argument.append(static_cast<size_t>(backslashes / 2), '\\');
                    if (backslashes % 2) {
                        argument += '"';  // an escaped quote
                        ++p;
                    }
                } else {
                    argument.append(static_cast<size_t>(backslashes), '\\');
                }
                continue;
            }
            if (*p == '"')
                quoted = !quoted;
            else
                argument += *p;
            ++p;
        }
        arguments->Add(argument.c_str());
    }
}
