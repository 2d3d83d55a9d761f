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

// The file at path when there is one (a link to nothing counts: writing through it would make one).
std::vector<RV_Path> ExistingFile(const RV_Path& path)
{
    struct stat info;
    if (lstat(path, &info) != 0)
        return {};
    return {path};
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

bool RV_App::ReplaceRefused(RV_Wnd* parent, const std::vector<RV_Path>& existing)
{
    if (existing.empty())
        return false;
    std::string question;
    if (existing.size() == 1) {
        question = AppString("/Strings/ReplaceFile=A file of this name already exists. Replace it?");
    } else {
        question = std::to_string(existing.size()) + " " +
                   AppString("/Strings/ReplaceFiles=files of these names already exist, the first:");
    }
    const char* last = existing.size() == 1 ? nullptr : AppString("/Strings/ReplaceThem=Replace them all?");
    return RVi_GetBackend()->Alert(parent, 2, question.c_str(), existing.front(), last,
                                   AppString("/Strings/Replace=Replace"), AppString("/Strings/Cancel=Cancel"),
                                   nullptr) != 0;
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
                            const char* defaultName, const char* folder, const char* description,
                            const RV_ReplacedFiles& replaced)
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
        // The dialog asks nothing itself: the name written may be another than the one typed.
        file = typed.WithOwnExtension(extension);
        if (!CanCreateAt(file))
            break;
        if (!ReplaceRefused(parent, replaced ? replaced(file) : ExistingFile(file)))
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
