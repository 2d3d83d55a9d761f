/*
 * Turns the image-map lines of scene text into entries of the current texture handler, and entries
 * back into lines. RegisterTextureInfoBlock installs the block handler, which runs a nested parser
 * over the stream; each line it recognises passes through movieInfoCmd_getMap to AddKorvuMapFile,
 * which asks the handler for an index. Writing and file searching are separate entry points that
 * share no state with the reading path.
 */
#include "QEngine/QETextureInfoBlock.h"

#include "Base/BFile.h"
#include "Base/BFileSearch.h"
#include "Base/BPath.h"
#include "Base/BString.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEParser.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QETextureHandler.h"

#include <cstdio>
#include <cstring>

namespace {

// The parser hands its data object to handlers: a block line reports its index into a local, never
// into that object.
long TextureInfoLine(BFile* file, QEParser* parser, char* keyword, char* text, void*)
{
    long index = 0;
    return movieInfoCmd_getMap(file, parser, keyword, text, &index);
}

}  // namespace

bool EmptyMapFilePath(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return true;
    if (std::strcmp(text, ":") == 0 || std::strcmp(text, ":NO_MAP") == 0 || std::strcmp(text, "NO_MAP") == 0)
        return true;
    // Catches a quoted name behind a colon, such as :"" or : "". The third character is read only
    // when the second is a space, so a short text is not read past its end.
    return text[0] == ':' && (text[1] == '"' || (text[1] == ' ' && text[2] == '"'));
}

long tovelDocCmd_textureInfoBlock(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (file == nullptr)
        return 0;
    QEParser sub;
    // The nested parser gets the outer parser's scene and data, so line handlers see the same
    // context as the enclosing block.
    sub.SetOuter(parser);
    if (parser != nullptr) {
        sub.SetScene(parser->GetScene());
        sub.SetData(parser->GetData());
    }
    sub.AddCommand("textureMap", TextureInfoLine, 0);
    sub.AddCommand("bumpMap", TextureInfoLine, 0);
    sub.ParseAsciiStream(file);
    return 0;
}

long movieInfoCmd_getMap(BFile* file, QEParser*, char* keyword, char*, void* out)
{
    long* index = static_cast<long*>(out);
    // -1 is set before any early return, so a caller can tell an unread or unknown line from the 0
    // of a path naming no map.
    if (index != nullptr)
        *index = -1;
    if (file == nullptr)
        return 0;
    // The whole rest of the line is the path, so a path never reaches the parser as keywords.
    char path[256];
    path[0] = '\0';
    file->readUntilEOL(path, sizeof path, true);
    if (EmptyMapFilePath(path)) {
        if (index != nullptr)
            *index = 0;
        return 0;
    }
    // Both numbers land in the same variable and are dropped. They are consumed before the keyword
    // is judged, so an unknown keyword does not leave them in the stream.
    long ignored = 0;
    if (file->getlong(&ignored))
        file->getlong(&ignored);
    const bool bump = keyword != nullptr && std::strcmp(keyword, "bumpMap") == 0;
    const bool texture = keyword != nullptr && (std::strcmp(keyword, "textureMap") == 0 ||
                                                std::strcmp(keyword, "reflectionMap") == 0 ||
                                                std::strcmp(keyword, "transparencyMap") == 0);
    if (!bump && !texture)
        return 0;
    const int registered = AddKorvuMapFile(0, 0, path, bump);
    if (index != nullptr)
        *index = registered;
    return 0;
}

int writeMapInfo(BFile* file, QEMapInfo* entry, const char* keyword)
{
    if (file == nullptr || entry == nullptr || keyword == nullptr)
        return -1;
    // String resources matched by text would be written as references; no table answers one, so
    // maps go by path.
    char path[1024];
    std::snprintf(path, sizeof path, "%s", entry->FilePathForWrite().c_str());
    return file->printf("\t\t%s \"%s\"\n \t\t\t\t%ld %ld \n", keyword, path, 0L, 0L) ? 0 : -1;
}

int AddKorvuMapFile(long, long, const char* path, bool bump)
{
    if (path == nullptr || path[0] == '\0')
        return 0;
    const int index = QECurrentTextureHandler()->AddTextureMap(path, nullptr, bump);
    // Set for any non-empty path, whatever index the handler returned.
    gGotGoodTexture = 1;
    return index;
}

bool FindAnyTextureFile(const char* name, char* destination)
{
    if (name == nullptr || destination == nullptr || EmptyMapFilePath(name))
        return false;
    const BPath asGiven(name, BPath::kAutoPath);
    // found is both the search text and the result. After a miss it is overwritten with the bare
    // file name, so "textures/a.jpg" is tried first and "a.jpg" second; destination is written
    // only after a hit.
    BString found = asGiven.GetPath();
    if (!BFileSearch::FindFile(found, kFileTypeImage, false, false, true)) {
        asGiven.GetFileName(&found, true);
        if (!BFileSearch::FindFile(found, kFileTypeImage, false, false, true))
            return false;
    }
    std::snprintf(destination, 1024, "%s", found.c_str());
    return true;
}

void RegisterTextureInfoBlock()
{
    QESetTopLevelHandler("textureInfo", tovelDocCmd_textureInfoBlock);
}
