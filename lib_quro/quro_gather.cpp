#include "lib_quro/quro_gather.h"

#include "lib_quro/quro_apptext.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_path.h"

#include <cerrno>
#include <cstring>

bool QuroGatherFile(QuroDoc* doc, const char* folder, const char* subFolderKey, RV_Path& path)
{
    if (path.IsEmpty())
        return false;
    const RV_String subFolder(QuroAppString(subFolderKey));
    RV_Path target(folder);
    target.Append(subFolder);
    if (!target.FileExists())
        target.CreateDir();
    RV_String name;
    if (doc)
        doc->MakeUniqueGatheredName(path, target, name);
    else
        name = path.Name();
    RV_Path destination(target);
    destination.Append(name);
    if (path.CopyFile(destination) != 0) {
        // The copy's own failure, taken before anything else can change errno.
        const int error = errno;
        if (doc) {
            RV_String notice(path);
            notice += " could not be copied to ";
            notice += destination;
            notice += " (";
            notice += std::strerror(error);
            notice += ")";
            doc->AddGatherNotice(notice);
        }
        return false;
    }
    // The copy's own path: a save names it relative to the gathered document's folder, which a
    // relative path, read against the working folder, would not be.
    path = destination.Absolute();
    return true;
}
