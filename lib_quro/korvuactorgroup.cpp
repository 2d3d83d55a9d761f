#include "lib_quro/korvuactorgroup.h"

#include "lib_quro/animval.h"
#include "lib_quro/quro_apptext.h"

KorvuActorGroup::KorvuActorGroup(Mesh3DLayer* layer, const char* figure, const char* internal,
                                 const char* external)
    : fFigureName(figure ? figure : QuroAppString("/Layers/Mesh3DLayer/UnknownFigure=Unknown Figure")),
      fInternalName(internal ? internal : ""),
      fExternalName(external ? external : QuroAppString("/Layers/Mesh3DLayer/UnknownPart=Unknown Part")),
      fLayer(layer)
{
}

KorvuActorGroup::~KorvuActorGroup() = default;

void KorvuActorGroup::UpdateKorvuConnection()
{
    CountParameters();
}

int KorvuActorGroup::CountParameters()
{
    return 0;
}

const char* KorvuActorGroup::ParameterName(int)
{
    return "";
}

float KorvuActorGroup::ParameterMinVal(int)
{
    return -1.0f;
}

float KorvuActorGroup::ParameterMaxVal(int)
{
    return 1.0f;
}

AnimVal* KorvuActorGroup::Parameter(int, bool)
{
    return nullptr;
}

int KorvuActorGroup::PrimaryParameterID()
{
    return -1;
}
