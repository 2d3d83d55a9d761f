/*
 * Reads a clothSimulator block into a new QEClothSimulator and writes such blocks back out. The
 * block handler registers the simulator with the scene's manager as the current one, and the
 * nested handlers find it there. Each nested block gets its own short-lived parser from
 * ReadSubBlock, whose data pointer carries the entry or record being filled. Group and transition
 * lines also depend on curClothObject, which the clothProp and clothFigure handlers must set
 * before their block is read. Writing uses the same keywords as reading.
 */
#include "QEngine/QEClothParser.h"

#include "Base/BError.h"
#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEClothSimulator.h"
#include "QEngine/QEClothSimulatorManager.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QEStitchEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Block map:
//   clothSimulator <name>          frameRange, korvuStep, stitchEngineSetting { six engine keys },
//     clothProp <actor> { groups, dynamicGroups, transition, material values (dropped) }
//     clothFigure <figure> { groups, dynamicGroups, material values (dropped) }
//     bodyProp <actor> { collision values (dropped) }
//     addFigure <figure> { ignorebodyparts, collision values, fromZeroPose }

namespace {

const char kQEClothParserFile[] = "QEngine/QEClothParser";

// A null first string is simply no match, so a missing keyword or item name needs no test by the
// caller. The second string must not be null.
bool QEClothParserIs(const char* a, const char* b)
{
    return a != nullptr && std::strcmp(a, b) == 0;
}

// Splits at blanks, tabs and line ends, and runs of them give no empty words: "  a\tb \r\n" gives
// a and b. A null line gives an empty list.
std::vector<std::string> Words(const char* line)
{
    std::vector<std::string> out;
    std::string word;
    for (const char* p = line; p != nullptr && *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word.push_back(*p);
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

// The comparison is exact, including case. Since names already present are passed over, reading
// the same group line twice leaves the list unchanged, and the first reading decides the order.
void AppendUnique(BArrayString& list, const std::string& name)
{
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (std::strcmp(list[i].c_str(), name.c_str()) == 0)
            return;
    list.Add(BString(name.c_str()));
}

// Follows parser, scene and manager to the current simulator, and asserts when any link is
// missing. A result that is not null therefore also proves that the parser and its scene exist,
// which the handlers rely on when they use the parser without a test of their own.
QEClothSimulator* CurrentSimulator(QEParser* parser)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    QEClothSimulatorManager* manager = scene != nullptr ? scene->ClothSimulatorManager() : nullptr;
    QEClothSimulator* simulator = manager != nullptr ? manager->curSimulator : nullptr;
    if (simulator == nullptr)
        PB_ASSERT(false, kQEClothParserFile);
    return simulator;
}

// Tries the named-item lookup first and the internal name second, because WriteBlock stores props
// by internal name.
QEActor3D* FindActor(QEScene* scene, const char* name)
{
    if (QEActor3D* named = QE_FindAnyNamedActorItem(scene, name))
        return named;
    return scene != nullptr ? scene->GetActorByInternalName(name) : nullptr;
}

void Warn(const char* format, const char* name)
{
    // The names passed in come from 256-byte buffers, so the text fits; snprintf would cut a
    // longer one. The format must hold exactly one %s.
    char text[1400];
    std::snprintf(text, sizeof text, format, name);
    bWarning(text);
}

// An empty list writes no line at all, so the keyword never appears without names. Otherwise all
// names go on one line, which is how clothCmd_groups reads them.
void WriteList(BFile* file, const char* head, const BArrayString& names)
{
    if (names.Count() == 0)
        return;
    file->printf("%s", head);
    for (uint32_t i = 0; i < names.Count(); ++i)
        file->printf(" %s", names[i].c_str());
    file->printf("\n");
}

void WriteGroupLines(BFile* file, const QESimObject& o)
{
    WriteList(file, "\t\tfixOnBodyGroups\t\t", o.fixOnBodyGroups);
    WriteList(file, "\t\tchoreGraphedGroups\t\t", o.choreGraphedGroups);
    WriteList(file, "\t\ttransformGroups\t\t", o.transformGroups);
    // One line per name here, unlike the lists above. Reading gives the same result either way,
    // since clothCmd_groups appends to the list rather than replacing it.
    for (uint32_t i = 0; i < o.dynamicGroups.Count(); ++i) {
        file->printf("\t\tdynamicGroups\t\t");
        file->printf("%s\n", o.dynamicGroups[i].c_str());
    }
}

// ---- handlers ------------------------------------------------------------------------------------

// The entry the group lines fill: the current cloth object's, or the cloth figure's being read.
QESimObject* GroupEntry(QEParser* parser, QEClothSimulator* simulator)
{
    // The fallback casts the parser's data without a check, so this may be called just from blocks
    // whose data is a QESimObject, as clothProp and clothFigure arrange.
    QESimObject* entry = simulator->SimObjectFromActor(simulator->curClothObject);
    return entry != nullptr ? entry : static_cast<QESimObject*>(parser->GetData());
}

// Serves four keywords and picks the target list by the keyword. Several lines with the same
// keyword add up, because names are appended and duplicates dropped.
long clothCmd_groups(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEClothSimulator* simulator = CurrentSimulator(parser);
    if (simulator == nullptr || file == nullptr)
        return 0;
    if (simulator->curClothObject == nullptr) {
        PB_ASSERT(false, kQEClothParserFile);
        return 0;
    }
    QESimObject* entry = GroupEntry(parser, simulator);
    const bool dynamic = QEClothParserIs(keyword, "dynamicGroups");
    if (entry == nullptr && dynamic)
        return 0;
    char line[8192];
    file->readUntilEOL(line, sizeof line, false);
    if (entry == nullptr)
        return 0;
    // The last branch takes whatever did not match before, so a further keyword registered for
    // this handler would land in transformGroups unless it gets a test here.
    BArrayString& list = dynamic                                          ? entry->dynamicGroups
                         : QEClothParserIs(keyword, "fixOnBodyGroups")    ? entry->fixOnBodyGroups
                         : QEClothParserIs(keyword, "choreGraphedGroups") ? entry->choreGraphedGroups
                                                                          : entry->transformGroups;
    for (const std::string& name : Words(line))
        AppendUnique(list, name);
    return 0;
}

long clothCmd_transition(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEClothSimulator* simulator = CurrentSimulator(parser);
    if (simulator == nullptr || file == nullptr)
        return 0;
    if (simulator->curClothObject == nullptr) {
        PB_ASSERT(false, kQEClothParserFile);
        return 0;
    }
    QESimObject* entry = GroupEntry(parser, simulator);
    if (entry == nullptr)
        return 0;
    char line[256];
    file->readUntilEOL(line, sizeof line, false);
    int frames = 0;
    // An unreadable or negative number leaves both values as they were. The sign test also matters
    // for the cast below, where −1 would become a huge unsigned count.
    if (std::sscanf(line, " %d", &frames) == 1 && frames >= 0) {
        entry->transitionFrames = frames;
        // The simulator keeps a single value, so with several cloth props the last transition read
        // wins there, while each entry keeps its own.
        simulator->transitionFrames = static_cast<uint32_t>(frames);
    }
    return 0;
}

}  // namespace

// Reads the number before looking at the keyword, so the stream moves past the value even when
// nothing stores it. The step size goes to the simulator; the remaining stored values belong to an
// addFigure record.
long clothCmd_float(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEClothSimulator* simulator = CurrentSimulator(parser);
    float v = 0.0f;
    if (simulator == nullptr || file == nullptr || !file->getfloat(&v))
        return 0;
    if (QEClothParserIs(keyword, "korvuStep")) {
        simulator->frameStep = v;
        return 0;
    }
    // userMaxStepSize needs an engine, the material values live in the stitch-actor block.
    if (!QEClothParserIs(parser->GetItemName(), "addFigure"))
        return 0;
    // The cast is valid because of the item name test above. Dynamic_Friction and Static_Friction
    // also occur in clothProp blocks, where the data is a QESimObject, and in bodyProp blocks,
    // where it is null; without that test they would be written into the wrong object.
    auto* record = static_cast<QEClothAddFigureRecord*>(parser->GetData());
    if (record == nullptr)
        return 0;
    if (QEClothParserIs(keyword, "collision_depth"))
        record->depth = v;
    else if (QEClothParserIs(keyword, "collision_offset"))
        record->offset = v;
    else if (QEClothParserIs(keyword, "Dynamic_Friction"))
        record->dynamicFriction = v;
    else if (QEClothParserIs(keyword, "Static_Friction"))
        record->staticFriction = v;
    else if (QEClothParserIs(keyword, "fromZeroPose"))
        record->fromZeroPose = v != 0.0f;
    return 0;
}

namespace {

// As in clothCmd_float, the value is taken from the stream first, so keywords without a
// destination are still consumed. The two collision switches go to the simulator as float
// properties, and useDefaultProperties turns any nonzero number into true.
long clothCmd_int(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    QEClothSimulator* simulator = CurrentSimulator(parser);
    int v = 0;
    if (simulator == nullptr || file == nullptr || !file->getint(&v))
        return 0;
    if (QEClothParserIs(keyword, "useDefaultProperties"))
        simulator->useDefaultProperties = v != 0;
    else if (QEClothParserIs(keyword, "solid_vertex_cloth_face_collision"))
        simulator->SetSimulatorProperty("VertexFaceCollisionChk", static_cast<float>(v));
    else if (QEClothParserIs(keyword, "solid_edge_cloth_edge_collision"))
        simulator->SetSimulatorProperty("EdgeEdgeCollisionChk", static_cast<float>(v));
    // clothCollision, cloth_cloth_method and the material flags: no engine to take them.
    return 0;
}

long clothCmd_frameRange(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEClothSimulator* simulator = CurrentSimulator(parser);
    if (simulator == nullptr || file == nullptr)
        return 0;
    char line[256];
    file->readUntilEOL(line, sizeof line, false);
    int first = 0, last = 0;
    // Both numbers are needed; with one or none the simulator keeps its earlier range. The first
    // number is also the base for slot numbers in the cloth cache, so changing it makes existing
    // caches unusable.
    if (std::sscanf(line, " %d %d", &first, &last) == 2) {
        simulator->startFrame = first;
        simulator->endFrame = last;
    } else {
        PB_ASSERT(false, kQEClothParserFile);
    }
    return 0;
}

// Reads one nested block with a parser that knows just the commands given. The data is borrowed
// and has to live until the call returns, which a local record in the caller does. The item name
// tells shared handlers what kind of object the data is.
void ReadSubBlock(BFile* file, QEParser* parser, void* data, const char* itemName,
                  const std::vector<std::pair<const char*, QEParserHandler>>& commands)
{
    // If no parser can be allocated, the block is skipped as a whole, so the outer parser does not
    // take its lines for commands of its own.
    std::unique_ptr<QEParser> sub(new (std::nothrow) QEParser());
    if (!sub) {
        parser->IgnoreNextBlock(file);
        return;
    }
    sub->SetScene(parser->GetScene());
    if (itemName != nullptr)
        sub->SetItemName(itemName);
    sub->SetData(data);
    for (const auto& c : commands)
        sub->AddCommand(c.first, c.second, 0);
    sub->ParseAsciiStream(file);
}

// These keywords are registered so that clothCmd_float consumes their numbers within cloth blocks.
// The strings are literals, so the command lists may hold their bare pointers.
const char* const kMaterialFloats[] = {"U_Bend_Resistance",
                                       "V_Bend_Resistance",
                                       "U_Stretch_Resistance",
                                       "V_Stretch_Resistance",
                                       "Shear_Resistance",
                                       "U_Scale",
                                       "V_Scale",
                                       "Density",
                                       "Thickness",
                                       "Spring_Resistance",
                                       "Air_Damping",
                                       "Dynamic_Friction",
                                       "Static_Friction",
                                       "Friction_Velocity_Cutoff",
                                       "Cloth_Cloth_Force",
                                       "U_Bend_Rate",
                                       "V_Bend_Rate",
                                       "Cloth_Cloth_Friction",
                                       "Damping_Stretch"};
const char* const kMaterialInts[] = {"get_friction_from_solid", "Use_Edge_Springs", "anisotropic"};

// Builds the command list for a cloth prop or a cloth figure. Transition is accepted for props
// alone, which matches WriteBlock: it writes that line under clothProp and not under clothFigure.
std::vector<std::pair<const char*, QEParserHandler>> ClothObjectCommands(bool withTransition)
{
    std::vector<std::pair<const char*, QEParserHandler>> c = {{"fixOnBodyGroups", clothCmd_groups},
                                                              {"choreGraphedGroups", clothCmd_groups},
                                                              {"transformGroups", clothCmd_groups},
                                                              {"dynamicGroups", clothCmd_groups}};
    if (withTransition)
        c.push_back({"transition", clothCmd_transition});
    for (const char* k : kMaterialFloats)
        c.push_back({k, clothCmd_float});
    for (const char* k : kMaterialInts)
        c.push_back({k, clothCmd_int});
    return c;
}

// The simulator being read and the object name on the rest of the line; null without either.
QEClothSimulator* SimulatorAndName(BFile* file, QEParser* parser, char (&name)[256])
{
    // The name parameter is a reference to an array, so sizeof gives its 256 bytes and not the
    // size of a pointer. The name is left unread when no simulator is current.
    QEClothSimulator* simulator = CurrentSimulator(parser);
    if (simulator == nullptr || file == nullptr)
        return nullptr;
    file->readUntilEOL(name, sizeof name, false);
    return simulator;
}

long clothCmd_clothProp(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    QEClothSimulator* simulator = SimulatorAndName(file, parser, name);
    if (simulator == nullptr)
        return 0;
    // The parser needs no null test here, because SimulatorAndName returned a simulator that was
    // found through it.
    QEActor3D* actor = FindActor(parser->GetScene(), name);
    if (actor == nullptr) {
        Warn("Cannot find cloth prop [ %s ]", name);
        return 0;
    }
    // Must be set before the block is read: the group and transition handlers refuse to work
    // without a current cloth object. It stays set afterwards, until another cloth object replaces
    // it.
    simulator->curClothObject = actor;
    QESimObject* entry = simulator->AddClothActor(actor);
    ReadSubBlock(file, parser, entry, nullptr, ClothObjectCommands(true));
    return 0;
}

long clothCmd_clothFigure(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    QEClothSimulator* simulator = SimulatorAndName(file, parser, name);
    if (simulator == nullptr)
        return 0;
    QEScene* scene = parser->GetScene();
    // Written by internal name: the display name first, then the internal one.
    QEFigure* figure = scene->GetFigureByName(name);
    if (figure == nullptr)
        figure = scene->GetFigureByInternalName(name);
    if (figure == nullptr) {
        PB_ASSERT(false, kQEClothParserFile);
        Warn("Cannot find figure [ %s ]", name);
        return 0;
    }
    // The root actor stands for the figure as current cloth object, so a figure without one cannot
    // take group lines and is not added.
    if (figure->mRootActor == nullptr) {
        PB_ASSERT(false, kQEClothParserFile);
        return 0;
    }
    simulator->curClothObject = figure->mRootActor;
    // The entry is handed over as parser data, so GroupEntry can still find it when the lookup by
    // root actor gives nothing.
    QESimObject* entry = simulator->AddClothFigure(figure);
    ReadSubBlock(file, parser, entry, nullptr, ClothObjectCommands(false));
    return 0;
}

long clothCmd_bodyProp(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    QEClothSimulator* simulator = SimulatorAndName(file, parser, name);
    if (simulator == nullptr)
        return 0;
    QEActor3D* actor = FindActor(parser->GetScene(), name);
    if (actor == nullptr) {
        Warn("Cannot find body prop [ %s ]", name);
        return 0;
    }
    simulator->AddCollisionActor(actor);
    // No data and no item name are passed, so clothCmd_float reads these four values and stops
    // before touching a record.
    ReadSubBlock(file, parser, nullptr, nullptr,
                 {{"collision_depth", clothCmd_float},
                  {"collision_offset", clothCmd_float},
                  {"Dynamic_Friction", clothCmd_float},
                  {"Static_Friction", clothCmd_float}});
    return 0;
}

}  // namespace

long clothCmd_ignorebodyparts(BFile* file, QEParser* parser, char*, char*, void*)
{
    auto* record = parser != nullptr ? static_cast<QEClothAddFigureRecord*>(parser->GetData()) : nullptr;
    if (record == nullptr || file == nullptr) {
        PB_ASSERT(false, kQEClothParserFile);
        return 0;
    }
    // The buffer is on the heap, which keeps 8 KB off the stack while several parsers are nested.
    std::vector<char> line(8192);
    file->readUntilEOL(line.data(), static_cast<int>(line.size()), false);
    static const char* const kPlain[] = {"head", "lHand", "rHand", "lFoot", "rFoot"};
    // Head, hands and feet lose their instance suffix, other names are kept as written: lHand:2 is
    // stored as lHand, but chest:2 stays chest:2.
    for (const std::string& word : Words(line.data())) {
        const char* plain = nullptr;
        for (const char* p : kPlain)
            if (plain == nullptr && InternalNameMatch(word.c_str(), p))
                plain = p;
        record->excluded.Add(BString(plain != nullptr ? plain : word.c_str()));
    }
    return 0;
}

namespace {

long clothCmd_addFigure(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256];
    QEClothSimulator* simulator = SimulatorAndName(file, parser, name);
    if (simulator == nullptr)
        return 0;
    QEScene* scene = parser->GetScene();
    // WriteBlock stores collision figures by GetName, so that lookup comes first. Failing it, the
    // first figure whose attributes contain this simulator's name is taken; the list counts from
    // 1.
    QEFigure* figure = scene->GetFigureByName(name);
    for (int32_t i = 1; figure == nullptr && i <= scene->mFigureList.Count(); ++i) {
        QEFigure* f = scene->mFigureList.NthItem(i);
        if (f != nullptr && std::find(f->mAttributes.begin(), f->mAttributes.end(),
                                      std::string(simulator->name)) != f->mAttributes.end())
            figure = f;
    }
    if (figure == nullptr) {
        Warn("Cannot find figure [ %s ]", name);
        return 0;
    }
    // The record lives on the stack and is filled while ReadSubBlock runs, so it has to be used
    // after that call and before this handler returns.
    QEClothAddFigureRecord record;
    ReadSubBlock(file, parser, &record, "addFigure",
                 {{"ignorebodyparts", clothCmd_ignorebodyparts},
                  {"collision_depth", clothCmd_float},
                  {"collision_offset", clothCmd_float},
                  {"Dynamic_Friction", clothCmd_float},
                  {"Static_Friction", clothCmd_float},
                  {"fromZeroPose", clothCmd_float}});
    simulator->AddCollisionFigure(figure, record.excluded, false);
    return 0;
}

long clothCmd_engineSettings(BFile* file, QEParser* parser, char*, char*, void*)
{
    if (CurrentSimulator(parser) == nullptr || file == nullptr)
        return 0;
    // No data is needed here, because the handlers store what they keep directly in the current
    // simulator.
    ReadSubBlock(file, parser, nullptr, nullptr,
                 {{"userMaxStepSize", clothCmd_float},
                  {"clothCollision", clothCmd_int},
                  {"cloth_cloth_method", clothCmd_int},
                  {"useDefaultProperties", clothCmd_int},
                  {"solid_vertex_cloth_face_collision", clothCmd_int},
                  {"solid_edge_cloth_edge_collision", clothCmd_int}});
    return 0;
}

}  // namespace

// Compares two names without their last colon and what follows. lHand:1 matches lHand:4 and plain
// lHand, while a:b:1 is cut to a:b. Just the first 255 characters count, and null matches nothing,
// not even another null.
bool InternalNameMatch(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    auto cut = [](const char* s) {
        std::string t(s, std::min<size_t>(std::strlen(s), 255));
        const size_t colon = t.rfind(':');
        return colon == std::string::npos ? t : t.substr(0, colon);
    };
    return cut(a) == cut(b);
}

long tovelDocCmd_clothSimulator(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (file == nullptr || scene == nullptr)
        return 0;
    std::vector<char> line(1025);
    // The name is taken from the line before the manager is looked up, so the rest of the line is
    // consumed even when there is no manager.
    file->readUntilEOL(line.data(), static_cast<int>(line.size()), false);
    QEClothSimulatorManager* manager = scene->ClothSimulatorManager();
    if (manager == nullptr)
        return 0;
    std::string name(line.data());
    // Names have to differ between simulators because the cloth cache file name contains them; two
    // alike with the same owner would share one file.
    manager->GiveUniqueSimulatorName(name);
    auto* simulator = new QEClothSimulator(name.c_str());
    simulator->scene = scene;
    simulator->CreateStitchEngine();
    manager->simulators.push_back(simulator);
    // Has to come before the block is read, since the nested handlers find their simulator through
    // the manager's current one.
    manager->SetCurSimulator(simulator);
    ReadSubBlock(file, parser, simulator, nullptr,
                 {{"frameRange", clothCmd_frameRange},
                  {"korvuStep", clothCmd_float},
                  {"stitchEngineSetting", clothCmd_engineSettings},
                  {"clothProp", clothCmd_clothProp},
                  {"clothFigure", clothCmd_clothFigure},
                  {"bodyProp", clothCmd_bodyProp},
                  {"addFigure", clothCmd_addFigure}});
    // Runs after the block, when the frame range and the cloth and collision objects are already
    // in place.
    simulator->Init();
    return 0;
}

// ==== writing ===================================================================================

void QEClothSimulator::WriteBlock(BFile* file) const
{
    // Writes the settings first, then the cloth objects, then the collision objects. Entries whose
    // scene object is null are left out, as they have no name to write.
    if (file == nullptr)
        return;
    file->printf("\nclothSimulator %s\n\t{\n", name);
    file->printf("\tframeRange    %d    %d\n", startFrame, endFrame);
    file->printf("\tkorvuStep     %f\n", double(frameStep));
    file->printf("\tstitchEngineSetting \n\t\t{\n");
    // Without a solver engine its five values are written as zeros.
    file->printf("\t\tuserMaxStepSize     %f\n", 0.0);
    file->printf("\t\tclothCollision     %d\n", 0);
    file->printf("\t\tcloth_cloth_method     %d\n", 0);
    file->printf("\t\tsolid_vertex_cloth_face_collision     %d\n", 0);
    file->printf("\t\tsolid_edge_cloth_edge_collision     %d\n", 0);
    file->printf("\t\tuseDefaultProperties     %d\n", useDefaultProperties ? 1 : 0);
    file->printf("\t\t}\n");
    for (const QESimObject* o : clothActors) {
        if (o == nullptr || o->sceneObject == nullptr)
            continue;
        // The internal name goes out here, and FindActor looks it up again as its second try.
        file->printf("\n\tclothProp %s\n\t\t{\n", o->sceneObject->GetInternalName());
        WriteGroupLines(file, *o);
        file->printf("\t\ttransition\t\t%d", o->transitionFrames);
        file->printf("\n");
        file->printf("\t\t}\n");
    }
    for (const QESimObject* o : clothFigures) {
        if (o == nullptr || o->sceneObject == nullptr)
            continue;
        file->printf("\n\tclothFigure %s\n\t\t{\n", o->sceneObject->GetInternalName());
        WriteGroupLines(file, *o);
        file->printf("\t\t}\n");
    }
    for (const QESimObject* o : collisionActors) {
        // Just props get a bodyProp block; other collision actors are passed over.
        if (o == nullptr || o->sceneObject == nullptr || !o->sceneObject->IsKindOf(QESceneObject::kPropKind))
            continue;
        file->printf("\n\tbodyProp %s\n\t\t{\n", o->sceneObject->GetInternalName());
        file->printf("\t\t}\n");
    }
    for (const QESimObject* o : collisionFigures) {
        if (o == nullptr || o->sceneObject == nullptr)
            continue;
        // Uses GetName, unlike the blocks above, because the addFigure handler searches with
        // GetFigureByName and has no lookup by internal name.
        file->printf("\n\taddFigure %s\n\t\t{\n", o->sceneObject->GetName());
        WriteList(file, "\t\tignorebodyparts\t\t", o->excludedNames);
        file->printf("\t\t}\n");
    }
    file->printf("\t}\n");
}

bool QEClothSimulator::WriteAsPoseFile(BFile* file) const
{
    // The tests run in order and stop at the first failure: a null file, then the opening brace,
    // then the version block. In those cases the file is not closed here.
    if (file == nullptr || !file->printf("{\n\n") || tovelDocCmd_writeVersionBlock(file) == -1)
        return false;
    WriteBlock(file);
    // The result is kept so that Close runs even when the last brace could not be written. True
    // needs both, as buffered data may still fail to reach the disk on closing.
    const bool closing = file->printf("}\n");
    return file->Close() && closing;
}

bool QEClothSimulator::WriteAsPoseFile(const char* path) const
{
    // The pointer owns the file and deletes it on return; the overload above has already closed it
    // when the block was written.
    std::unique_ptr<BFile> file(OpenScript(path, 1, nullptr, 0, 0, 0));
    if (!file)
        return false;
    return WriteAsPoseFile(file.get());
}
