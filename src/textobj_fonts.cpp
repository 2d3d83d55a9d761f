// The process's table of usable fonts and opening a font by its own name.
#include "src/textobj.h"

#include "rv_base/rv_font.h"
#include "rv_platform/rv_app.h"

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>

bool TextObj::gFontTablesReady = false;
RV_ArrayList TextObj::gFontFileNames;
RV_ArrayList TextObj::gFontNames;
int TextObj::gNumFonts = 0;

namespace {

// Dialogs and scripts may ask for the table from more than one thread.
std::mutex gFontTableMutex;

// The table lives until the process ends; its strings go with it (the lists do not own them).
struct FontTableStrings {
    ~FontTableStrings()
    {
        for (RV_ArrayList* list : {&TextObj::gFontFileNames, &TextObj::gFontNames}) {
            for (int i = 0; i < list->Count(); ++i)
                delete[] static_cast<char*>((*list)[i]);
            list->Clear();
        }
    }
} gFontTableStrings;

char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

void TextObj::BuildFontTables()
{
    std::lock_guard<std::mutex> guard(gFontTableMutex);
    if (gFontTablesReady)
        return;
    gNumFonts = 0;
    std::set<std::string> listed;
    for (const RV_Path& file : RVi_FontFiles()) {
        RV_Font* font = RV_Font::GetFreeTypeFontFile(file, 0);
        if (!font)
            continue;  // not a font FreeType opens; the extension is not looked at
        // A font in several files (formats, sizes, folders) is listed once, by its first file.
        if (!listed.insert(font->Name().Buffer()).second) {
            delete font;
            continue;
        }
        const char* path = file;
        const char* slash = std::strrchr(path, '/');
        gFontFileNames.Add(CopyText(slash ? slash + 1 : path));
        gFontNames.Add(CopyText(font->Name().Buffer()));
        ++gNumFonts;
        delete font;
    }
    // An empty table is built again next time: fonts may not open yet (FreeType not started).
    gFontTablesReady = gNumFonts > 0;
}

RV_Font* TextObj::CreateFontByName(const char* name)
{
    BuildFontTables();
    if (!name)
        return nullptr;
    const char* fileName = nullptr;
    {
        std::lock_guard<std::mutex> guard(gFontTableMutex);
        for (int i = 0; i < gNumFonts; ++i) {
            if (std::strcmp(static_cast<const char*>(gFontNames[i]), name) == 0) {
                fileName = static_cast<const char*>(gFontFileNames[i]);
                break;
            }
        }
    }
    if (!fileName)
        return nullptr;
    if (RV_App::gApp)
        return RV_App::gApp->GetFont(fileName, 0);
    const RV_Path path = RVi_FindFontFile(fileName);
    return path.IsEmpty() ? nullptr : RV_Font::GetFreeTypeFontFile(path, 0);
}
