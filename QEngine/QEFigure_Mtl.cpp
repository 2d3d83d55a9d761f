// A figure's shared materials: the look-up by internal name that body parts and material channels
// use.
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"

MEMaterial* QEFigure::FindMaterialByInternalName(const char* name) const
{
    return QEFindMaterialInList(mMaterials, name);
}
