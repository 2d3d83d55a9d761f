/*
 * Writes hair growth groups as text blocks and reads them back through a sub-parser made for each
 * block. The sub-parser's data pointer is the state its keyword handlers share: it names the group
 * being filled, and the "hairProp" handler may switch it to a group that already exists. Line
 * order matters, so the writer puts hairProp and baseActor first: later lines go to whichever
 * group is then current, and populationCount needs both links to work out the guide hairs. A new
 * group outlives its block only if it is in the scene's list by the end.
 */
#include "QEngine/QEHairCommands.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "Base/BVertGroupProperty.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEHairGrower.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

const char kQEHairCommandsSrc[] = "QEngine/QEHairCommands";

// A null keyword matches nothing. The comparison is case-sensitive.
bool QEHairCommandsIs(const char* keyword, const char* word)
{
    return keyword != nullptr && std::strcmp(keyword, word) == 0;
}

// Handlers fetch the group on each call instead of keeping it, because hairCommands_actor can
// delete the current group and store another one with SetData.
QEHairGrowthGroup* GroupOf(QEParser* parser)
{
    auto* group = parser != nullptr ? static_cast<QEHairGrowthGroup*>(parser->GetData()) : nullptr;
    if (group == nullptr)
        PB_ASSERT(false, kQEHairCommandsSrc);
    return group;
}

// Returns false at the first printf that fails, since the && chain then skips the remaining lines.
// The values guarded by dynamics are written as 0 when the group has no hair prop, and their
// getters are not called then.
bool WriteGroup(BFile* file, QEHairGrowthGroup& g)
{
    const bool dynamics = g.mHairProp != nullptr;
    // Must come before the totalArea line below reads mTotalArea.
    g.CalcTotalArea();
    const int32_t population = g.NumbPopHairs(false);
    // The block has one clumpiness number for two ends. Equal ends are written as they are;
    // otherwise a random number drawn from the pair is written, and the reader stores it in both
    // ends. Ends 0.2 and 0.6 with a drawn 0.35 read back as 0.35 and 0.35.
    const double clump = g.mClumpiness[0] == g.mClumpiness[1]
                             ? g.mClumpiness[0]
                             : MATH_Random2Fast(g.mClumpiness[0], g.mClumpiness[1]);
    bool ok = file->printf("\nhairGrowthGroup %s\n\t{\n", g.mName[0] != '\0' ? g.mName : "unknown");
    // Written ahead of the other properties because reading this line can replace the current
    // group: values read before it would stay behind in the group that is deleted.
    if (ok && g.mHairProp != nullptr)
        ok = file->printf("\thairProp    %s\n", g.mHairProp->GetInternalName());
    // Follows hairProp because, with kIOPropLibrary set, the reader takes the base actor from the
    // prop's parent and can reach it only once the prop is linked.
    if (ok && g.mBaseActor != nullptr)
        ok = file->printf("\tbaseActor    %s\n", g.mBaseActor->GetInternalName());
    return ok && file->printf("\tpullDown\t\t\t%f\n", double(g.mPullDown[0])) &&
           file->printf("\tpullBack\t\t\t%f\n", double(g.mPullBack[0])) &&
           file->printf("\tpullLeft\t\t\t%f\n", double(g.mPullLeft[0])) &&
           file->printf("\tpopulationCount\t%d\n", population) &&
           file->printf("\tpopulationDensity\t%f\n", double(g.mPopulationDensity)) &&
           file->printf("\ttotalArea\t\t\t%f\n", g.mTotalArea) &&
           file->printf("\tvertsPerHair\t\t%d\n", g.mVertsPerHair) &&
           file->printf("\tturbStrength\t\t%f\n", double(g.mTurbStrength)) &&
           file->printf("\tturbScale\t\t\t%f\n", double(g.mTurbScale)) &&
           file->printf("\tturbDelay\t\t\t%f\n", double(g.mTurbDelay)) &&
           file->printf("\tshowPopulated\t\t%d\n", g.ShowPopulated() ? 1 : 0) &&
           file->printf("\tdoCollisions\t\t%d\n", dynamics && g.CollisionsOn() ? 1 : 0) &&
           file->printf("\twidthRange\t\t%f %f\n", double(g.mWidthRange[0]), double(g.mWidthRange[1])) &&
           file->printf("\tlengthRange\t\t%f %f\n", double(g.mLengthRange[0]), double(g.mLengthRange[1])) &&
           file->printf("\tclumpiness\t\t%f\n", clump) &&
           file->printf("\tgravityK\t\t\t%f\n", double(dynamics ? g.GravityK() : 0.0f)) &&
           file->printf("\tmaxRotLenDelta\t%f\n", double(dynamics ? g.MaxRotLengthDelta() : 0.0f)) &&
           file->printf("\tspringK\t\t\t%f\n", double(dynamics ? g.SpringK() : 0.0f)) &&
           file->printf("\toverallDamping\t%f\n", double(dynamics ? g.OverallDamping() : 0.0f)) &&
           file->printf("\tspringDamping\t%f\n", double(dynamics ? g.SpringDamping() : 0.0f)) &&
           file->printf("\tselfForce\t%f\n", double(dynamics ? g.SelfForce() : 0.0f)) &&
           file->printf("\tstiffExpo\t%f\n", double(dynamics ? g.StiffExpo() : 0.0f)) &&
           file->printf("\tkeepLengths\t%d\n", dynamics && g.KeepLengths() ? 1 : 0) &&
           file->printf("\tweightVertPct\t%f\n", double(dynamics ? g.WeightVertPct() : 0.0f)) &&
           file->printf("\t}\n");
}

// Only unlinks the pointer; deleting the group is left to the caller. Every occurrence goes, since
// remove moves the kept entries forward and erase drops the tail.
void RemoveGroup(QEScene* scene, QEHairGrowthGroup* group)
{
    if (scene == nullptr)
        return;
    auto& list = scene->mHairGroups;
    list.erase(std::remove(list.begin(), list.end(), group), list.end());
}

// Being in this list is what the block reader takes as proof that a group is owned. A null scene
// counts as not listed.
bool Listed(QEScene* scene, QEHairGrowthGroup* group)
{
    return scene != nullptr &&
           std::find(scene->mHairGroups.begin(), scene->mHairGroups.end(), group) != scene->mHairGroups.end();
}

// The group the scene's reader already holds under this name.
QEHairGrowthGroup* FoundGroup(QEScene* scene, const char* name)
{
    if (scene == nullptr || scene->mParser == nullptr)
        return nullptr;
    return static_cast<QEHairGrowthGroup*>(scene->mParser->GetNamedItem("hairGrowthGroup", name));
}

struct BlockState {
    QEHairGrowthGroup* found = nullptr;
};

}  // namespace

int WriteHairGrowthGroups(BFile* file, QEScene* scene, QEActor3D* actor)
{
    if (file == nullptr || scene == nullptr)
        return 0;
    for (QEHairGrowthGroup* group : scene->mHairGroups)
        if (group != nullptr && (actor == nullptr || group->mBaseActor == actor))
            WriteGroup(file, *group);
    return 0;
}

long hairCommands_actor(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEHairGrowthGroup* group = GroupOf(parser);
    char name[256] = {};
    // Nothing after the keyword, or a failed read, leaves the group as it was.
    if (group == nullptr || file == nullptr || file->readUntilEOL(name, sizeof name, true) <= 0)
        return 0;
    QEScene* scene = parser->GetScene();
    QEActor3D* actor = QE_FindAnyNamedActorItem(scene, name);
    if (QEHairCommandsIs(keyword, "baseActor")) {
        // For a prop library the prop's parent overrides the actor found by name, even when the
        // name found nothing. Without a linked prop or a parent, the named actor stands.
        if ((gIOFlags & kIOPropLibrary) != 0 && group->mHairProp != nullptr &&
            group->mHairProp->mParent != nullptr)
            actor = group->mHairProp->mParent;
        if (actor == nullptr)
            return 0;
        group->SetBaseActor(actor);
        group->mBaseGeom = actor->mGeom;
        return 0;
    }
    // Gives null both for a name that was not found and for an actor that is not a hair prop.
    auto* prop = dynamic_cast<QEHairProp*>(actor);
    if (prop == nullptr) {
        PB_ASSERT(false, kQEHairCommandsSrc);
        return 0;
    }
    // A group of the same name already linked to this prop is reused, so reading the block again
    // updates it instead of adding a second one. The new group is unlinked before it is deleted,
    // and SetData then points the sub-parser at the survivor so that the next lines fill that one.
    QEHairGrowthGroup* found = FoundGroup(scene, group->mName);
    if (found != nullptr && found != group && found->mHairProp == prop) {
        RemoveGroup(scene, group);
        delete group;
        group = found;
        parser->SetData(group);
    } else if (!Listed(scene, group) && scene != nullptr) {
        // From here on the scene's list holds the group, which keeps tovelDocCmd_hairGrowthGroup
        // from deleting it when the block ends.
        scene->mHairGroups.push_back(group);
    }
    // The link is kept in both directions, so the two assignments belong together.
    group->SetHairProp(prop);
    prop->mGrowthGroup = group;
    if (prop->mGeom != nullptr) {
        // Grows the per-hair data to at least one entry per vertex and never shrinks it; existing
        // entries keep their values and new ones start with -1 in their first two fields.
        if (prop->mPerHairData.size() < static_cast<size_t>(prop->mGeom->numbVerts))
            prop->mPerHairData.resize(static_cast<size_t>(prop->mGeom->numbVerts),
                                      QEPerHairData{-1, -1, {}, {}});
        // Counts every hair of the geometry as a guide for now; a populationCount line later in
        // the block may lower both numbers.
        prop->mNumGuideHairs = prop->mGeom->numbElems;
        prop->mNumGuideVerts = prop->mGeom->numbVerts;
    }
    if (gHairGrower != nullptr)
        gHairGrower->SetActor(prop);
    return 0;
}

long hairCommands_getReal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEHairGrowthGroup* group = GroupOf(parser);
    float v = 0.0f;
    // The value is read before the keyword is examined, so an unmatched keyword still uses up its
    // number and changes nothing.
    if (group == nullptr || file == nullptr || !file->getfloat(&v))
        return 0;
    QEHairGrowthGroup& g = *group;
    struct Pair {
        const char* keyword;
        float* ends;
    };
    const Pair pairs[] = {{"pullDown", g.mPullDown},
                          {"pullBack", g.mPullBack},
                          {"pullLeft", g.mPullLeft},
                          {"clumpiness", g.mClumpiness}};
    // These properties have two ends but one number in the file, so both ends get the same value.
    // A match returns at once and skips the chain below.
    for (const Pair& p : pairs)
        if (QEHairCommandsIs(keyword, p.keyword)) {
            p.ends[0] = p.ends[1] = v;
            return 0;
        }
    if (QEHairCommandsIs(keyword, "turbStrength"))
        g.mTurbStrength = v;
    else if (QEHairCommandsIs(keyword, "turbScale"))
        g.mTurbScale = v;
    else if (QEHairCommandsIs(keyword, "turbDelay"))
        g.mTurbDelay = v;
    else if (QEHairCommandsIs(keyword, "gravityK"))
        g.SetGravityK(v);
    else if (QEHairCommandsIs(keyword, "maxRotLenDelta"))
        g.SetMaxRotLengthDelta(v);
    else if (QEHairCommandsIs(keyword, "springK"))
        g.SetSpringK(v);
    else if (QEHairCommandsIs(keyword, "overallDamping"))
        g.SetOverallDamping(v);
    else if (QEHairCommandsIs(keyword, "springDamping"))
        g.SetSpringDamping(v);
    else if (QEHairCommandsIs(keyword, "selfForce"))
        g.SetSelfForce(v);
    else if (QEHairCommandsIs(keyword, "stiffExpo"))
        g.SetStiffExpo(v);
    else if (QEHairCommandsIs(keyword, "weightVertPct"))
        g.SetWeightVertPct(v);
    else if (QEHairCommandsIs(keyword, "populationDensity"))
        g.mPopulationDensity = v;
    else if (QEHairCommandsIs(keyword, "totalArea"))
        g.SetTotalArea(v);
    return 0;
}

long hairCommands_getInt(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEHairGrowthGroup* group = GroupOf(parser);
    int v = 0;
    if (group == nullptr || file == nullptr || !file->getint(&v))
        return 0;
    QEHairGrowthGroup& g = *group;
    if (QEHairCommandsIs(keyword, "vertsPerHair")) {
        g.SetNumbVertsPerHair(v, false);
    } else if (QEHairCommandsIs(keyword, "showPopulated")) {
        g.SetShowPopulated(v != 0);
    } else if (QEHairCommandsIs(keyword, "doCollisions")) {
        g.SetCollisionsOn(v != 0);
    } else if (QEHairCommandsIs(keyword, "keepLengths")) {
        g.SetKeepLengths(v != 0);
    } else if (QEHairCommandsIs(keyword, "populationCount")) {
        // The count is stored first and stays stored even if the checks below return before the
        // guide numbers are adjusted.
        g.SetNumbPopHairs(v);
        QEHairProp* prop = g.mHairProp;
        GEOM* base = g.mBaseActor != nullptr ? g.mBaseActor->mGeom : nullptr;
        if (prop == nullptr || prop->mGeom == nullptr || base == nullptr || base->numbElems <= 0)
            return 0;
        // The vertices of the base geometry's element group named after this group give the number
        // of guide hairs. That is why the name, the prop and the base actor must be set before
        // this line is read.
        BVertGroupProperty region;
        region.SetFromElemGroup(base, g.mName);
        BArray<long> verts;
        region.GetVertsArray(verts);
        const int32_t r = verts.Count();
        // Fewer region vertices than hairs means that the hairs past the first r are not guides.
        // With 40 region vertices and 500 hairs of 12 corners, mNumGuideHairs becomes 40 and
        // mNumGuideVerts 40 * 12 = 480. The corner count of element 0 stands for all hairs. With r
        // equal to or above the hair count, the numbers set by the hairProp line remain.
        if (r < prop->mGeom->numbElems) {
            prop->mNumGuideHairs = r;
            prop->mNumGuideVerts = r * (prop->mGeom->numbElems > 0 ? prop->mGeom->Elem(0)->numCorners : 0);
            prop->ClearPopulated(true, false);
        }
    }
    return 0;
}

long hairCommands_getRange(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEHairGrowthGroup* group = GroupOf(parser);
    float a = 0.0f, b = 0.0f;
    // Both numbers must be read before either is stored, so a line with only one leaves the range
    // unchanged.
    if (group == nullptr || file == nullptr || !file->getfloat(&a) || !file->getfloat(&b))
        return 0;
    float* ends = QEHairCommandsIs(keyword, "widthRange")    ? group->mWidthRange
                  : QEHairCommandsIs(keyword, "lengthRange") ? group->mLengthRange
                                                             : nullptr;
    if (ends != nullptr) {
        ends[0] = a;
        ends[1] = b;
    }
    return 0;
}

long tovelDocCmd_hairGrowthGroup(BFile* file, QEParser* parser, char*, char* name, void*)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (file == nullptr || scene == nullptr)
        return 0;
    // Deleted on every return path, while the group it points at is managed separately below.
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub)
        return 0;
    const bool named = name != nullptr && name[0] != '\0';
    if (!named)
        bWarning("Warning; creating a hair group with no name!");
    // The substitute name goes to the sub-parser only; the group's mName is not set from it.
    sub->SetItemName(named ? name : "hairGroupWithNoName");
    auto* group = new (std::nothrow) QEHairGrowthGroup();
    if (group == nullptr)
        return 0;
    // A name too long for the buffer is cut to leave the last byte alone.
    if (named)
        std::strncpy(group->mName, name, sizeof group->mName - 1);
    sub->SetScene(scene);
    // Has to precede ParseAsciiStream, since each handler gets its group through GetData.
    sub->SetData(group);
    for (const char* k : {"baseActor", "hairProp"})
        sub->AddCommand(k, hairCommands_actor, 0);
    for (const char* k :
         {"pullDown", "pullBack", "pullLeft", "turbStrength", "turbScale", "turbDelay", "gravityK",
          "maxRotLenDelta", "springK", "overallDamping", "springDamping", "selfForce", "stiffExpo",
          "weightVertPct", "clumpiness", "populationDensity", "totalArea"})
        sub->AddCommand(k, hairCommands_getReal, 0);
    for (const char* k : {"populationCount", "vertsPerHair", "showPopulated", "doCollisions", "keepLengths"})
        sub->AddCommand(k, hairCommands_getInt, 0);
    for (const char* k : {"widthRange", "lengthRange"})
        sub->AddCommand(k, hairCommands_getRange, 0);
    sub->ParseAsciiStream(file);
    // Fetched again because the hairProp line may have deleted the group made above and put
    // another in its place; the old pointer must not be used after parsing.
    group = static_cast<QEHairGrowthGroup*>(sub->GetData());
    if (group != nullptr && !Listed(scene, group)) {
        // No "hairProp" line: nothing would own the group.
        delete group;
        return 0;
    }
    // Waits until the whole block is read, so that the base actor, the name and the guide counts
    // are in place whatever line set them.
    if (group != nullptr && group->mHairProp != nullptr && group->mHairProp->mGeom != nullptr)
        group->AttachGuides();
    if (group != nullptr && gHairGrower != nullptr && group->mHairProp != nullptr)
        gHairGrower->SetActor(group->mHairProp);
    return reinterpret_cast<long>(group);
}
