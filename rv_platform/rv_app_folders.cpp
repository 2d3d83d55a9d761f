// RV_App's modal file dialogs and the file filter of the open dialog. The folders themselves are
// platform facts (rv_app_linux.cpp).
#include "rv_platform/rv_app.h"

#include "rv_platform/rv_backend.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sends the answer of a dialog: code what with the entry "path".
void SendPath(RV_Handler* handler, int what, const char* path)
{
    if (!handler)
        return;
    RV_Message answer(what);
    answer.Set("path", path);
    handler->SendMessage(&answer);
}

// Whether a new file can be made at path: its folder exists and may be written.
bool CanCreateAt(const RV_Path& path)
{
    struct stat info;
    if (path.IsEmpty() || path.GetAt(path.Length() - 1) == '/' ||
        (stat(path, &info) == 0 && S_ISDIR(info.st_mode)))
        return false;
    RV_Path folder = path.Parent();
    if (folder.IsEmpty())
        folder = path.GetAt(0) == '/' ? "/" : ".";
    return stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && access(folder, W_OK | X_OK) == 0;
}

}  // namespace

bool RVi_FileFilterShows(const char* path, const char* patterns, bool isFolder)
{
    if (isFolder || !patterns || !*patterns)
        return true;
    const RV_String extension = RV_Path(path).Extension();
    const char* field = patterns;
    while (*field && *field != ';') {  // the fields up to the first empty one
        const char* end = strchr(field, ';');
        if (!end)
            end = field + strlen(field);
        // The field stands for the text after its last "."; without a dot, for no extension.
        const char* dot = nullptr;
        for (const char* p = field; p < end; ++p) {
            if (*p == '.')
                dot = p;
        }
        const char* stands = dot ? dot + 1 : end;
        const size_t n = static_cast<size_t>(end - stands);
        if (static_cast<size_t>(extension.Length()) == n &&
            memcmp(static_cast<const char*>(extension), stands, n) == 0)
            return true;
        field = *end ? end + 1 : end;
    }
    return false;
}

void RV_App::ChooseFolderDialog(RV_Wnd* parent, const char* prompt, RV_Handler* handler, int what,
                                const char* start)
{
    RV_Path folder;
    if (!RVi_GetBackend()->ChooseFolder(parent, prompt, DialogFolder(start), &folder))
        return;
    fDialogFolder = folder.Absolute();
    SendPath(handler, what, folder);
}

RV_Path RV_App::DialogFolder(const char* folder) const
{
    for (const RV_Path& candidate : {RV_Path(folder), fDialogFolder}) {
        struct stat info;
        if (!candidate.IsEmpty() && stat(candidate, &info) == 0 && S_ISDIR(info.st_mode))
            return candidate.Absolute();
    }
    return RV_Path();
}

void RV_App::OpenFileDialog(RV_Wnd* parent, const char* prompt, RV_Handler* handler, int what,
                            const char* description, const char* patterns, const char* folder)
{
    RV_Path file;
    if (!RVi_GetBackend()->ChooseOpenFile(parent, prompt, DialogFolder(folder), patterns, &file, description))
        return;
    fDialogFolder = file.Absolute().Parent();
    SendPath(handler, what, file);
}

void RV_App::SaveFileDialog(RV_Wnd* parent, const char* prompt, RV_Handler* handler, int what,
                            const char* defaultName, const char* folder, const char* description)
{
    RVi_Backend* backend = RVi_GetBackend();
    const RV_String extension = RV_Path(defaultName).Extension();
    RV_Path start = DialogFolder(folder);
    RV_Path name(defaultName ? defaultName : "");
    RV_Path file;
    for (;;) {
        RV_Path typed;
        if (!backend->ChooseSaveFile(parent, prompt, start, name, &typed, description))
            return;
        // The dialog asked about replacing the name as typed; a name that the extension makes
        // another is asked about here.
        file = typed.WithExtension(extension);
        struct stat info;
        if (file == typed || lstat(file, &info) != 0 ||
            backend->Alert(parent, 2,
                           AppString("/Strings/ReplaceFile=A file of this name already exists. Replace it?"),
                           file, nullptr, AppString("/Strings/Replace=Replace"),
                           AppString("/Strings/Cancel=Cancel"), nullptr) == 0)
            break;
        start = DialogFolder(file.Parent());
        name = file.Name();
    }
    if (!CanCreateAt(file)) {
        backend->Alert(parent, 1,
                       AppString("/Strings/CantSaveFilesToThisLocation=Can't save files to this location."),
                       nullptr, nullptr, AppString("/Strings/OK=OK"), nullptr, nullptr);
        return;
    }
    fDialogFolder = file.Absolute().Parent();
    // A file the user agreed to replace stays until the handler's writer has its new file whole:
    // deleting it first lost it to any write that then failed, and let a file the user may not
    // write be replaced.
    SendPath(handler, what, file);
}
