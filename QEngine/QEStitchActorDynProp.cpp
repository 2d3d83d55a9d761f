/*
 * Reads and writes an actor's material values as a keyword block and sets single values by
 * keyword. For reading, the block command finds or attaches the property on the actor, then runs a
 * second parser whose data pointer is that property. That parser calls the two number handlers,
 * which fetch one number from the file and store it through the keyword setters. The same keyword
 * registration and setters work on a bare record, so they do not depend on the actor or the
 * property.
 */
#include "QEngine/QEStitchActorDynProp.h"

#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEParser.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

const char kQEStitchActorDynPropFile[] = "QEngine/QEStitchActorDynProp";

struct StitchReal {
    const char* keyword;
    float StitchVertsGroupProperties::*member;
};
// One row serves both registering the keyword and storing its value, so a new row here is enough
// for reading. Write keeps its own list and needs the matching line as well.
const StitchReal kStitchReals[] = {
    {"U_Bend_Resistance", &StitchVertsGroupProperties::U_Bend_Resistance},
    {"V_Bend_Resistance", &StitchVertsGroupProperties::V_Bend_Resistance},
    {"U_Stretch_Resistance", &StitchVertsGroupProperties::U_Stretch_Resistance},
    {"V_Stretch_Resistance", &StitchVertsGroupProperties::V_Stretch_Resistance},
    {"Shear_Resistance", &StitchVertsGroupProperties::Shear_Resistance},
    {"U_Scale", &StitchVertsGroupProperties::U_Scale},
    {"V_Scale", &StitchVertsGroupProperties::V_Scale},
    {"Density", &StitchVertsGroupProperties::Density},
    {"Thickness", &StitchVertsGroupProperties::Thickness},
    {"Spring_Resistance", &StitchVertsGroupProperties::Spring_Resistance},
    {"Air_Damping", &StitchVertsGroupProperties::Air_Damping},
    {"Dynamic_Friction", &StitchVertsGroupProperties::Dynamic_Friction},
    {"Static_Friction", &StitchVertsGroupProperties::Static_Friction},
    {"Friction_Velocity_Cutoff", &StitchVertsGroupProperties::Friction_Velocity_Cutoff},
    {"Cloth_Cloth_Force", &StitchVertsGroupProperties::Cloth_Cloth_Force},
    {"U_Bend_Rate", &StitchVertsGroupProperties::U_Bend_Rate},
    {"V_Bend_Rate", &StitchVertsGroupProperties::V_Bend_Rate},
    {"Cloth_Cloth_Friction", &StitchVertsGroupProperties::Cloth_Cloth_Friction},
    {"Damping_Stretch", &StitchVertsGroupProperties::Damping_Stretch},
};
// These names are used for registering alone. SetStitchIntByKeyword compares the names itself, so
// a keyword added here without a branch there would be read and then dropped.
const char* const kStitchInts[] = {"get_friction_from_solid", "Use_Edge_Springs", "anisotropic"};

// The cast is unchecked, so the parser's data must be the property, as
// actorBlockCmd_stitchActorDynamicProperties sets it for its sub-parser. A null parser or null
// data gives null.
StitchVertsGroupProperties* ValuesOf(QEParser* parser)
{
    auto* property = parser ? static_cast<QEStitchActorDynamicProperty*>(parser->GetData()) : nullptr;
    return property ? &property->mValues : nullptr;
}

}  // namespace

bool SetStitchRealByKeyword(StitchVertsGroupProperties& record, const char* keyword, float value)
{
    for (const StitchReal& k : kStitchReals)
        if (keyword && std::strcmp(keyword, k.keyword) == 0) {
            record.*k.member = value;
            return true;
        }
    return false;
}

bool SetStitchIntByKeyword(StitchVertsGroupProperties& record, const char* keyword, int value)
{
    if (!keyword)
        return false;
    // Two of the values are reduced to yes or no, so an input of 5 counts the same as 1.
    // Use_Edge_Springs is assigned the number without that reduction.
    if (std::strcmp(keyword, "get_friction_from_solid") == 0)
        record.get_friction_from_solid = value != 0;
    else if (std::strcmp(keyword, "anisotropic") == 0)
        record.anisotropic = value != 0;
    else if (std::strcmp(keyword, "Use_Edge_Springs") == 0)
        record.Use_Edge_Springs = value;
    else
        return false;
    return true;
}

void AddStitchKeywordCommands(QEParser& parser, QEStitchKeywordHandler realHandler,
                              QEStitchKeywordHandler intHandler)
{
    for (const StitchReal& k : kStitchReals)
        parser.AddCommand(k.keyword, realHandler, 0);
    for (const char* k : kStitchInts)
        parser.AddCommand(k, intHandler, 0);
}

void QEStitchActorDynamicProperty::Write(BFile* file, void* owner)
{
    PB_ASSERT(owner, kQEStitchActorDynPropFile);
    if (!owner || !file)
        return;
    const StitchVertsGroupProperties& v = mValues;
    file->printf("\tstitchActorDynamicProperties \n\t\t{\n");
    const struct {
        const char* keyword;
        float value;
    } fours[] = {{"U_Bend_Resistance", v.U_Bend_Resistance},
                 {"V_Bend_Resistance", v.V_Bend_Resistance},
                 {"U_Stretch_Resistance", v.U_Stretch_Resistance},
                 {"V_Stretch_Resistance", v.V_Stretch_Resistance},
                 {"Shear_Resistance", v.Shear_Resistance},
                 {"U_Scale", v.U_Scale},
                 {"V_Scale", v.V_Scale},
                 {"Density", v.Density},
                 {"Thickness", v.Thickness},
                 {"Spring_Resistance", v.Spring_Resistance},
                 {"Air_Damping", v.Air_Damping},
                 {"Dynamic_Friction", v.Dynamic_Friction},
                 {"Static_Friction", v.Static_Friction},
                 {"Friction_Velocity_Cutoff", v.Friction_Velocity_Cutoff},
                 {"Cloth_Cloth_Force", v.Cloth_Cloth_Force}};
    // The format keeps six decimals: 0.005 is written as 0.005000, while a value such as 0.0000004
    // comes out as 0.000000 and reads back as zero.
    for (const auto& line : fours)
        file->printf("\t\t%s    %f\n", line.keyword, static_cast<double>(line.value));
    file->printf("\t\tU_Bend_Rate   %f\n", static_cast<double>(v.U_Bend_Rate));
    file->printf("\t\tV_Bend_Rate   %f\n", static_cast<double>(v.V_Bend_Rate));
    file->printf("\t\tCloth_Cloth_Friction   %f\n", static_cast<double>(v.Cloth_Cloth_Friction));
    file->printf("\t\tDamping_Stretch   %f\n", static_cast<double>(v.Damping_Stretch));
    file->printf("\t\tget_friction_from_solid   %d\n", v.get_friction_from_solid ? 1 : 0);
    file->printf("\t\tUse_Edge_Springs   %d\n", static_cast<int>(v.Use_Edge_Springs));
    file->printf("\t\tanisotropic   %d\n", v.anisotropic ? 1 : 0);
    file->printf("\t\t}\n");
}

long actorBlockCmd_stitchActorDynamicProperties(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The outer parser's data must be the actor whose block is being read; the sub-parser made
    // below carries the property instead.
    QEActor3D* actor = parser ? static_cast<QEActor3D*>(parser->GetData()) : nullptr;
    PB_ASSERT(actor, kQEStitchActorDynPropFile);
    if (!actor) {
        if (parser)
            parser->IgnoreNextBlock(file);
        return 0;
    }
    // A property of another class under the same id also gives null here. The second GetProperty
    // call below then finds the id taken, and the block is skipped instead of a second property
    // being attached.
    auto* property =
        dynamic_cast<QEStitchActorDynamicProperty*>(actor->GetProperty(QEStitchActorDynamicProperty::kID));
    if (!property) {
        std::unique_ptr<QEStitchActorDynamicProperty> made(new (std::nothrow) QEStitchActorDynamicProperty());
        // The new object stays with the unique_ptr until attaching has succeeded, so a refusal
        // deletes it. After release the actor's registry holds it, and property remains usable for
        // the parsing below.
        if (!made || actor->GetProperty(QEStitchActorDynamicProperty::kID) != nullptr ||
            !actor->AttachProperty(made.get(), false)) {
            parser->IgnoreNextBlock(file);
            return 0;
        }
        property = made.release();
    }
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    sub->SetScene(parser->GetScene());
    // Must be set before parsing starts, because both number handlers reach the record through
    // this pointer.
    sub->SetData(property);
    AddStitchKeywordCommands(*sub, stitchActorProperty_getReal, stitchActorProperty_getInt);
    sub->ParseAsciiStream(file);
    return 0;
}

long stitchActorProperty_getReal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    StitchVertsGroupProperties* values = ValuesOf(parser);
    PB_ASSERT(values, kQEStitchActorDynPropFile);
    float v = 0.0f;
    // Nothing is stored when the number cannot be read, so the record keeps its earlier value and
    // not the 0 that v starts with.
    if (values && file->getfloat(&v))
        SetStitchRealByKeyword(*values, keyword, v);
    return 0;
}

long stitchActorProperty_getInt(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    StitchVertsGroupProperties* values = ValuesOf(parser);
    PB_ASSERT(values, kQEStitchActorDynPropFile);
    int v = 0;
    if (values && file->getint(&v))
        SetStitchIntByKeyword(*values, keyword, v);
    return 0;
}
