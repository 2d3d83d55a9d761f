#include "lib_quro/quro_readerror.h"

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_string.h"

#include <cstring>

// CurrentLine() rereads the stream from its start, so it is only asked while no message is
// recorded yet (a later message would be dropped anyway).
bool QuroUnknownKeyword(RV_IoStream* stream, const char* word)
{
    if (!stream || stream->ErrorMessage()[0] != '\0')
        return false;
    RV_String message("Unknown keyword: ");
    message += word ? word : "";
    message += " at line ";
    message += stream->CurrentLine();
    stream->SetErrorMessage(message);
    return false;
}

namespace {

// The source's path from the repository root. The build maps __FILE__ to that form, but a compile
// cache may hand back an object built with the compiler seeing "../lib_quro/x.cpp" (the cache
// does not key on the mapping), so leading "./" and "../" steps are dropped here too.
const char* RepositoryPath(const char* file)
{
    if (!file)
        return "";
    for (;;) {
        if (file[0] == '.' && file[1] == '/')
            file += 2;
        else if (file[0] == '.' && file[1] == '.' && file[2] == '/')
            file += 3;
        else
            return file;
    }
}

// The one form of the read error; `line` is the reading source's line as text ("" for none).
bool RecordReadError(RV_IoStream* stream, const char* file, const char* line)
{
    if (!stream || stream->ErrorMessage()[0] != '\0')
        return false;
    RV_String message("Read error at line ");
    message += stream->CurrentLine();
    message += ". In code file ";
    message += RepositoryPath(file);
    message += ", line ";
    message += line;
    message += ".";
    stream->SetErrorMessage(message);
    return false;
}

}  // namespace

bool QuroIsPlacedReadError(const char* message)
{
    static const char kRead[] = "Read error at line ";
    static const char kUnknown[] = "Unknown keyword: ";
    return message && (std::strncmp(message, kRead, sizeof(kRead) - 1) == 0 ||
                       std::strncmp(message, kUnknown, sizeof(kUnknown) - 1) == 0);
}

bool QuroReadError(RV_IoStream* stream, const char* file, int line)
{
    RV_String number;
    number += line;
    return RecordReadError(stream, file, number);
}

bool QuroReadErrorWithoutCheck(RV_IoStream* stream, const char* file)
{
    return RecordReadError(stream, file, "");
}

bool QuroNextSectionWord(RV_IoStream* stream, RV_String* word)
{
    for (;;) {
        if (!stream->Read(word) || word->IsEmpty() || *word == "]")
            return false;
        if (*word == "[")
            continue;
        if (word->GetAt(0) != '#')
            return true;
        stream->SkipLine();
    }
}
