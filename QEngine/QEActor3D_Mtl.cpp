// An actor's own materials: the look-up by internal name that material channels and the scene
// reader use.
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"

#include <cstring>

MEMaterial* QEFindMaterialInList(MEMaterial* head, const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    for (MEMaterial* m = head; m != nullptr; m = m->mNext) {
        if (!m->mInternalName.IsEmpty() && std::strcmp(m->mInternalName.c_str(), name) == 0)
            return m;
    }
    return nullptr;
}

MEMaterial* QEActor3D::FindMaterialByInternalName(const char* name) const
{
    return QEFindMaterialInList(mMaterials, name);
}
