/*
 * Fills, searches and empties the catalogue of shader node kinds from which nodes are created by
 * name. AddStdShaderNodes turns the fixed rows into descriptors and entries; Standard() owns them
 * while the shared table borrows the entries. CreateShaderNode and IsLightingNode then look a kind
 * up in that table, so they find a standard kind only after it has been added.
 * RemoveStdShaderNodes takes the entries out again, plug-in entries included, and keeps the two
 * sides from freeing the same object twice.
 */
#include "QEngine/QEQuenfelNodeCreationTable.h"

#include "CXML_Tree/XMLStringRes.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEVideoShaderNode.h"
#include "raytrace/QR_VideoNodeStandIn.h"
#include "raytrace/SMP_Registry.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {
const char* const kQEQuenfelNodeCreationTableSrc = "QEngine/QEQuenfelNodeCreationTable.cpp";

// Kind, external name, main and sub-category, display text (82, n), create function.
const QEStdShaderNodeRow kRows[] = {
    {"object", "Object", 0, 0, 20, QEQuenfelShaderNode_Object::Create},
    {"korvu", nullptr, 0, 0, 21, QEQuenfelShaderNode_KorvuSurface::Create},
    {"blender", nullptr, 4, 0, 22, nullptr},
    {"edge_blend", nullptr, 4, 0, 23, nullptr},
    {"aniso", "anisotropic", 3, 0x30002, 24, nullptr},
    {"phong", nullptr, 3, 0x30002, 25, nullptr},
    {"glossy", nullptr, 3, 0x30002, 26, nullptr},
    {"blinn", nullptr, 3, 0x30002, 27, nullptr},
    {"specular", nullptr, 3, 0x30002, 28, nullptr},
    {"N", nullptr, 5, 0, 29, nullptr},
    {"P", nullptr, 5, 0, 30, nullptr},
    {"comp", "component", 4, 0, 31, nullptr},
    {"math_functions", nullptr, 4, 0, 32, nullptr},
    {"fractal_sum", nullptr, 1, 0, 33, nullptr},
    {"fbm", nullptr, 1, 0, 34, nullptr},
    {"turbulence", nullptr, 1, 0, 35, nullptr},
    {"noise", nullptr, 1, 0, 36, nullptr},
    {"frame_number", nullptr, 5, 0, 37, nullptr},
    {"s", "u", 5, 0, 38, nullptr},
    {"t", "v", 5, 0, 39, nullptr},
    {"clay", nullptr, 3, 0x30001, 42, nullptr},
    {"diffuse", nullptr, 3, 0x30001, 43, nullptr},
    {"probeLight", nullptr, 3, 0x30001, 44, nullptr},
    {"color_math", nullptr, 4, 0, 45, nullptr},
    {"user_defined", nullptr, 4, 0, 46, nullptr},
    {"simple_color", nullptr, 4, 0, 47, nullptr},
    {"colorramp", nullptr, 4, 0, 48, nullptr},
    {"cellular", nullptr, 1, 0, 49, nullptr},
    {"atmosphere", nullptr, 0, 0, 50, QEQuenfelShaderNode_Atmosphere::Create},
    {"surface", nullptr, 0, 0, 51, QEQuenfelShaderNode_Surface::Create},
    {"ov3surface", nullptr, 0, 0, 52, QEQuenfelShaderNode_OV3_Surface::Create},
    {"skin", nullptr, 3, 0x30003, 53, nullptr},
    {"velvet", nullptr, 3, 0x30003, 54, nullptr},
    {"clouds", nullptr, 1, 0, 55, nullptr},
    {"spots", nullptr, 1, 0, 56, nullptr},
    {"marble", nullptr, 1, 0, 57, nullptr},
    {"hair", nullptr, 3, 0x30003, 58, nullptr},
    {"granite", nullptr, 1, 0, 59, nullptr},
    {"wood", nullptr, 1, 0, 60, nullptr},
    {"reflect", nullptr, 3, 0x30004, 61, nullptr},
    {"refract", nullptr, 3, 0x30004, 62, nullptr},
    {"ambient_occlusion", nullptr, 3, 0x30004, 535, nullptr},
    {"gather", nullptr, 3, 0x30004, 536, nullptr},
    {"scatter", nullptr, 0, 0x30004, 537, nullptr},
    {"fastscatter", nullptr, 3, 0x30003, 538, nullptr},
    {"wave3d", nullptr, 1, 0, 539, nullptr},
    {"wave2d", nullptr, 2, 0, 540, nullptr},
    {"Du", nullptr, 5, 0, 544, nullptr},
    {"Dv", nullptr, 5, 0, 545, nullptr},
    {"dPdv", nullptr, 5, 0, 546, nullptr},
    {"dPdu", nullptr, 5, 0, 547, nullptr},
    {"dNdv", nullptr, 5, 0, 548, nullptr},
    {"dNdu", nullptr, 5, 0, 549, nullptr},
    {"sphere_map", nullptr, 3, 0x30005, 63, nullptr},
    {"toon", nullptr, 3, 0x30001, 64, nullptr},
    {"image_map", nullptr, 2, 0, 65, nullptr},
    {"background", nullptr, 0, 0, 66, QEQuenfelShaderNode_Background::Create},
    {"brick", nullptr, 2, 0, 67, nullptr},
    {"tile", nullptr, 2, 0, 68, nullptr},
    {"weave", nullptr, 2, 0, 69, nullptr},
    {"light", nullptr, 0, 0, 70, QEQuenfelShaderNode_Light::Create},
    {"movie", nullptr, 2, 0, 74, QEVideoShaderNode::Create},
    {"hsv", nullptr, 4, 0, 561, nullptr},
    {"fresnel", nullptr, 3, 0x30004, 562, nullptr},
};

// Keeps at most 255 characters and then writes the terminator, so out needs 256 bytes: a name of
// 300 characters is cut to 255, with the zero at index 255. Null becomes an empty name.
void CopyName(char* out, const char* name)
{
    const char* text = name ? name : "";
    const size_t n = strnlen(text, 255);
    std::memcpy(out, text, n);
    out[n] = '\0';
}
}  // namespace

// The rows are static data, so the caller must not free them. A caller that does not need the
// number may pass null for count.
const QEStdShaderNodeRow* QEStdShaderNodeRows(int* count)
{
    if (count != nullptr)
        *count = int(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

// The movie kind has its evaluator in its own node class; other names, and null, are passed on to
// SMP_standardEvaluator.
QEShadeFunction QEStdShadeFunction(const char* kind)
{
    if (kind != nullptr && std::strcmp(kind, "movie") == 0)
        return &QEVideoShaderNode::ShaderNode;
    return SMP_standardEvaluator(kind);
}

QEQuenfelNodeCreationTableItem::QEQuenfelNodeCreationTableItem(QEPluginShaderNode* descriptor)
    : mName{}, mCreate(descriptor ? descriptor->mCreate : nullptr), mDescriptor(descriptor)
{
    CopyName(mName, descriptor ? descriptor->InternalPluginName() : "");
}

// An entry made this way has no descriptor. SyncLoadedShaders skips it and CreateShaderNode
// returns null for it, since both work through the descriptor.
QEQuenfelNodeCreationTableItem::QEQuenfelNodeCreationTableItem(const char* name,
                                                               QEShaderNodeCreateFunc create)
    : mName{}, mCreate(create), mDescriptor(nullptr)
{
    CopyName(mName, name);
}

// Drops the pointer without deleting the descriptor, which belongs to Standard() or to a plug-in's
// module.
QEQuenfelNodeCreationTableItem::~QEQuenfelNodeCreationTableItem()
{
    mDescriptor = nullptr;
}

bool QEQuenfelNodeCreationTable::RemoveItem(int index)
{
    return RemoveAt(index);
}

// The match is exact and the lowest index wins, so a later entry with a name already present is
// not found. Unlike the one-based scene lists, this table counts from 0.
QEQuenfelNodeCreationTableItem* QEQuenfelNodeCreationTable::ItemByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i] != nullptr && std::strcmp((*this)[i]->mName, name) == 0)
            return (*this)[i];
    return nullptr;
}

namespace {

// The standard kinds' entries and descriptors, which the table only borrows: kept for the
// process's life and freed at its end.
struct StandardKinds {
    std::vector<std::unique_ptr<QEPluginShaderNode>> descriptors;
    std::vector<std::unique_ptr<QEQuenfelNodeCreationTableItem>> items;
};

// A function-local static is built on first use, so it is ready whenever the first caller arrives
// during start-up.
StandardKinds& Standard()
{
    static StandardKinds kinds;
    return kinds;
}

}  // namespace

bool QEQuenfelInterface::AddStdShaderNodes()
{
    // Two or more entries count as already filled, which makes a repeated call harmless to the
    // table. A single entry does not stop the rows from being added.
    if (msNodeCreationTable.Count() >= 2)
        return true;
    // Render jobs read from files hand their movie nodes to the movie node from now on.
    QR_SetVideoNodeToucher(&QEVideoShaderNode::Touch);
    BString text;
    for (const QEStdShaderNodeRow& row : kRows) {
        // A row's own function comes first; "korvu" brings one, while "noise" has null and is
        // looked up by kind.
        QEShaderNodeCreateFunc create = row.create ? row.create : QEStdShaderNodeCreateFunc(row.kind);
        // The external name falls back to the kind: "aniso" starts as "anisotropic" and "phong" as
        // "phong". With string resources loaded, the text for the row's display id then replaces
        // it.
        auto* descriptor =
            new QEPluginShaderNode(row.kind, row.external ? row.external : row.kind, "ToDo Description", 0,
                                   row.mainCategory, row.subCategory, create, QEStdShadeFunction(row.kind));
        if (gXMLStringRes != nullptr) {
            if (!gXMLStringRes->GetStringRes(82, row.displayId, text, false, false))
                PB_CallAssert_(kQEQuenfelNodeCreationTableSrc, __LINE__);
            descriptor->SetExternalPluginName(text.c_str());
        }
        descriptor->mStringTable = gXMLStringRes;
        auto* item = new QEQuenfelNodeCreationTableItem(descriptor);
        Standard().descriptors.emplace_back(descriptor);
        Standard().items.emplace_back(item);
        msNodeCreationTable.AddItem(item);
    }
    return true;
}

int QEQuenfelInterface::RemoveStdShaderNodes()
{
    // The standard descriptors and entries are the catalogue's own; a plug-in's descriptors belong
    // to its module (UnloadShaderPlugins destroys them with it), so only its entries go here.
    StandardKinds& standard = Standard();
    // Makes the owning pointer let go of the object, so that the delete that follows is the single
    // one. False means the object is not owned here, which is how a plug-in's descriptor escapes
    // deletion.
    auto release = [](auto& owners, const void* what) {
        for (auto& owner : owners)
            if (owner.get() == what) {
                owner.release();
                return true;
            }
        return false;
    };
    // Runs backwards because a removal shifts the entries behind it. The descriptor is dealt with
    // before the entry, as it is reached through the entry.
    for (int32_t i = msNodeCreationTable.Count() - 1; i >= 0; --i) {
        QEQuenfelNodeCreationTableItem* item = msNodeCreationTable.Item(i);
        if (item == nullptr)
            continue;
        if (item->mDescriptor != nullptr && release(standard.descriptors, item->mDescriptor))
            delete item->mDescriptor;
        release(standard.items, item);
        delete item;
        msNodeCreationTable.RemoveItem(i);
    }
    // Frees standard objects that were still owned here but no longer in the table, along with the
    // emptied owners.
    standard.descriptors.clear();
    standard.items.clear();
    if (msNodeCreationTable.Count() != 0)
        PB_CallAssert_(kQEQuenfelNodeCreationTableSrc, __LINE__);
    return msNodeCreationTable.Count() == 0 ? 1 : 0;
}

// Returns null for an unknown kind, a null name, or an entry without a descriptor or create
// function, so callers must test the result. The string table passed on is the one stored in the
// descriptor.
QEQuenfelShaderNode* QEQuenfelInterface::CreateShaderNode(const char* kind)
{
    QEQuenfelNodeCreationTableItem* item = msNodeCreationTable.ItemByName(kind);
    if (item == nullptr || item->mDescriptor == nullptr || item->mDescriptor->mCreate == nullptr)
        return nullptr;
    return item->mDescriptor->mCreate(item->mDescriptor->mStringTable);
}

bool QEQuenfelInterface::IsLightingNode(QEQuenfelShaderNode* node)
{
    if (node == nullptr || QEScene::msCurrentScene == nullptr ||
        QEScene::msCurrentScene->mQuenfelInterface == nullptr) {
        PB_CallAssert_(kQEQuenfelNodeCreationTableSrc, __LINE__);
        return false;
    }
    QEQuenfelNodeCreationTableItem* item = msNodeCreationTable.ItemByName(node->GetComponentName());
    if (item == nullptr || item->mDescriptor == nullptr) {
        PB_CallAssert_(kQEQuenfelNodeCreationTableSrc, __LINE__);
        return false;
    }
    // Decided by the main category from the rows: "phong" has 3 and gives true, "noise" has 1 and
    // gives false.
    return item->mDescriptor->mMainCategory == 3;
}

// Works from a fixed list, without the table or a current scene, and is not interchangeable with
// IsLightingNode. "korvu", "surface", "ov3surface" and "scatter" are listed here though their
// category is 0, while "toon", "gather" and "ambient_occlusion" have category 3 and are not
// listed.
bool CheckIsLightingBased(const char* kind)
{
    static const char* const kKinds[] = {"korvu",      "aniso",   "phong",      "glossy",     "blinn",
                                         "specular",   "clay",    "diffuse",    "probeLight", "surface",
                                         "ov3surface", "skin",    "velvet",     "hair",       "reflect",
                                         "refract",    "fresnel", "sphere_map", "scatter",    "fastscatter"};
    if (kind == nullptr)
        return false;
    for (const char* k : kKinds)
        if (std::strcmp(k, kind) == 0)
            return true;
    return false;
}
