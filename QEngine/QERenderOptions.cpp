/*
 * Keeps render settings and mirrors them into engine globals. The members hold the size before
 * scaling, and each size or scale setter recomputes the affected globals from them through Scaled,
 * so size and scale can be set in either order with the same result and repeated scale changes do
 * not accumulate rounding. The renderer setter likewise rewrites both flags of gHidLineResolver.
 * The remaining code names renderers and creates, initialises and writes the control prop.
 */
#include "QEngine/QERenderOptions.h"

#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"

#include <new>

QEHidLineResolver gHidLineResolver;
int32_t gOutputResX = 640;
int32_t gOutputResY = 480;

namespace {
const char kSrc[] = "QEngine/QERenderOptions";

QESceneObject* CreateControlProp(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QEControlProp(id, scene, handler);
}
}  // namespace

void QERenderOptions::Init()
{
    mReuseShadowMaps = false;
    mRenderer = kFlarion;
    mResScale = kFullSize;
    mOutputResX = 640;
    mOutputResY = 480;
    mAutoScaleToView = 2;
}

void QERenderOptions::SetRenderer(int32_t renderer)
{
    mRenderer = renderer;
    // Both flags are written on each call, so nothing lingers from the previous renderer: kKorvu4
    // gives ray 0 and production 1, kSketch gives 0 and 0.
    gHidLineResolver.rayRenderer = renderer == kFlarion ? 1 : 0;
    gHidLineResolver.productionRenderer = renderer == kFlarion || renderer == kKorvu4 ? 1 : 0;
}

int32_t QERenderOptions::Scaled(int32_t v) const
{
    switch (mResScale) {
        case kHalfSize:
            // The division rounds up: 641 becomes 321 at half size and 161 at quarter size, and a
            // width of 1 stays 1 instead of becoming 0.
            return (v + 1) / 2;
        case kQuarterSize:
            return (v + 3) / 4;
        default:
            return v;
    }
}

void QERenderOptions::SetOutputResX(int32_t width)
{
    mOutputResX = width;
    gOutputResX = Scaled(width);
}

void QERenderOptions::SetOutputResY(int32_t height)
{
    mOutputResY = height;
    gOutputResY = Scaled(height);
}

void QERenderOptions::SetResScale(E_ResScale scale)
{
    mResScale = scale;
    gOutputResX = Scaled(mOutputResX);
    gOutputResY = Scaled(mOutputResY);
}

BString RendererStrFromEnum(QERenderOptions::E_Renderer renderer)
{
    static const char* const kNames[] = {"Flarion", "Korvu 4", "Sketch", "Preview"};
    // An enum value can arrive by cast from any integer, so the range is checked before it indexes
    // kNames.
    if (renderer < 0 || renderer > 3) {
        PB_ASSERT(false, kSrc);
        return BString("");
    }
    BString text;
    if (gXMLStringRes != nullptr && gXMLStringRes->GetStringResNoAssert(143, renderer, text, false, false))
        return text;
    return BString(kNames[renderer]);
}

// ==== the control prop =============================================================================

QEControlProp::QEControlProp(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEProp(id, scene, handler)
{}

QEControlProp::~QEControlProp() = default;

void QEControlProp::IControlProp()
{
    IProp();
    mFlags &= ~kActorCastsShadow;
    if (mRenderAttrs != nullptr)
        mRenderAttrs->visibleInReflections = 0;
    IncludeInDepthCalc(false);
    mUseZBuffer = 0;
}

bool QEControlProp::DoSave(BFile* file)
{
    if ((gIOFlags2 & 0x1) != 0)
        return true;
    if ((gIOFlags & kIOSelectedOnly) != 0 && (mFlags & kActorInSelection) == 0)
        return true;
    return file->printf("\ncontrolProp %s\n\t{\n", GetInternalName()) && file->printf("\t}\n");
}

void RegisterControlPropObjects()
{
    QERegisterObjectCreator(QEControlProp::kID, CreateControlProp);
}
