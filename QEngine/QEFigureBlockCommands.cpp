/*
 * Reads and writes the figure block of a scene's text form. On reading, the block handler chooses
 * or creates a figure, hands it to a nested parser as its data, and keyword handlers from one
 * table fill it in; afterwards meshes are rebound to the figure's materials and bounds and IK
 * limits are brought up to date. On writing, a figure gives out a geometry section and an actors
 * section, the latter closing with the figure block that the same keyword handlers read back. The
 * flags in gIOFlags decide what is read or left out, globalFig tells the child writers whose root
 * to skip, and gSaveDiskProblem collects write failures.
 */
#include "QEngine/QEFigureBlockCommands.h"

#include "Base/BFile.h"
#include "Base/BKorvuPath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomBlockCommands.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEMtlBlockCommands.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStandardParms.h"
#include "QEngine/QEUniversalNames.h"
#include "QEngine/QEWeldGoals.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kQEFigureBlockCommandsSrc[] = "QEFigureBlockCommands.cpp";

// A null parser gives a null figure, so the handlers need to test only the figure.
QEFigure* FigureOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEFigure*>(parser->GetData()) : nullptr;
}

QEScene* QEFigureBlockCommandsSceneOf(QEParser* parser)
{
    return parser != nullptr ? parser->GetScene() : nullptr;
}

// The rest of the line (at most size - 1 characters), quotes stripped; "" when none.
std::string Line(BFile* file, int size, bool stripQuotes = true)
{
    // The result is built from a zero-terminated buffer, so the text ends at its first zero
    // character.
    std::vector<char> text(static_cast<size_t>(size), '\0');
    if (file == nullptr || file->readUntilEOL(text.data(), size, stripQuotes) <= 0)
        return std::string();
    return text.data();
}

// The search is given the scene and not the figure, so it can find an actor that belongs to
// another figure; the root and addChild handlers check mFigure for that reason. An empty name
// gives null without a search.
QEActor3D* Named(QEParser* parser, const std::string& name)
{
    return name.empty() ? nullptr
                        : QE_FindAnyNamedActorItem(QEFigureBlockCommandsSceneOf(parser), name.c_str());
}

// The list counts from 1, and the first match wins. Null means that no member of this figure has
// the name, which callers use to avoid adding an actor twice.
QEActor3D* MemberNamed(QEFigure* figure, const char* name)
{
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        if (actorInternalNameMatch(figure->mActorList.NthItem(i), const_cast<char*>(name)))
            return figure->mActorList.NthItem(i);
    return nullptr;
}

void MakeMember(QEScene* scene, QEFigure* figure, QEActor3D* actor)
{
    // The scene appends to its current figure: make sure that is this one.
    QEFigure* current = scene->mCurrentFigure;
    scene->mCurrentFigure = figure;
    scene->AddActorToEnd(actor, 1, 1);
    // The former current figure comes back before returning, so adding a member does not change
    // which figure the scene treats as current.
    scene->mCurrentFigure = current;
    actor->SetFigure(figure);
}

// A new figure named "Figure n" (the localised word), appended to the scene and made current.
QEFigure* NewFigure(QEScene* scene)
{
    // The new number is one above the highest in use, and 1 for an empty list. Figures numbered 1
    // and 4 give 5; gaps are not filled, so the number cannot clash with an existing one.
    int32_t number = 1;
    for (int32_t i = 1; i <= scene->mFigureList.Count(); ++i)
        if (QEFigure* f = scene->mFigureList.NthItem(i))
            number = std::max(number, f->mFigureNum + 1);
    // An empty localised word falls back to English, so the name never begins with a bare blank.
    const char* word = gStrArray[61][0] != '\0' ? gStrArray[61] : "Figure";
    char name[128];
    std::snprintf(name, sizeof name, "%s %d", word, number);
    QEFigure* figure = QECreateFigure(scene, scene->mHandler, name);
    // This return comes before the append, so a failed creation leaves the scene's figure list and
    // current figure as this function found them.
    if (figure == nullptr)
        return nullptr;
    figure->mFigureNum = number;
    scene->mFigureList.Append(figure);
    scene->mCurrentFigure = figure;
    return figure;
}

// ---- keywords -----------------------------------------------------------------------------------

long figureBlockCmd_off(BFile*, QEParser* parser, char* keyword, char*, void*)
{
    // Both "on" and "off" arrive here and the keyword itself carries the value; there is no
    // argument to read.
    if (QEFigure* figure = FigureOf(parser))
        figure->SetDisplay(std::strcmp(keyword, "on") == 0 ? 1 : 0);
    return 0;
}

long figureBlockCmd_name(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The line is taken before any test, so that the stream stands at the next keyword even when
    // the name is not used.
    std::string text = Line(file, 256);
    QEFigure* figure = FigureOf(parser);
    // When an existing figure is being updated it keeps the name it has.
    if (figure == nullptr || (gIOFlags & kIOUpdateExisting))
        return 0;
    // Turns the neutral word back into the localised one, the reverse of what WriteFigureBlocks
    // does. With "Figur" as the local word, "Figure 3" becomes "Figur 3"; "Figures 3" stays as it
    // is, because the character after the sixth must be a blank. substr(6) keeps that blank.
    if (text.compare(0, 6, "Figure") == 0 && text.size() > 6 &&
        std::isspace(static_cast<unsigned char>(text[6])) && gStrArray[61][0] != '\0')
        text = std::string(gStrArray[61]) + text.substr(6);
    // Names are cut to 255 characters before they are stored.
    figure->SetName(text.substr(0, 255).c_str(), 0);
    return 0;
}

// The classes whose channels a copied root takes over, with their creation numbers.
bool CopiedChannel(QEParm* source, int* first, int* code, int* last)
{
    struct Row {
        bool (*is)(QEParm*);
        int code;  // 0: the source's first and code, last 1
    };
    *first = 1;
    *last = 0;
    // Offset channels keep the creation tag and code of their source. The classes tested below use
    // fixed codes instead, with first 1 and last 0.
    if (dynamic_cast<QEOffsetParm*>(source) != nullptr) {
        *first = source->mCreationTag;
        *code = source->mChannelCode;
        *last = 1;
        return true;
    }
    // Rotations take codes 1, 2 and 3 for x, y and any other rotation class.
    if (auto* r = dynamic_cast<QERotParm*>(source)) {
        *code = dynamic_cast<QEXRotParm*>(r) ? 1 : dynamic_cast<QEYRotParm*>(r) ? 2 : 3;
        return true;
    }
    // Translations follow on from the rotations: axes 0, 1 and 2 give codes 4, 5 and 6.
    if (auto* t = dynamic_cast<QETranParm*>(source)) {
        *code = 4 + t->mAxis;
        return true;
    }
    // Scales take 7, 8 and 9 for axes 0 to 2, and a negative axis gives 10, so the code ranges of
    // the three fixed kinds do not overlap.
    if (auto* s = dynamic_cast<QEConformableScaleParm*>(source)) {
        *code = s->mAxis < 0 ? 10 : 7 + s->mAxis;
        return true;
    }
    // A channel of any other class is not copied; the caller skips it.
    return false;
}

// A body part of this figure carrying copies of the foreign actor's transform and offset channels.
QEActor3D* CopyOfForeignRoot(QEScene* scene, QEActor3D* foreign)
{
    QEActor3D* part =
        dynamic_cast<QEActor3D*>(QEScene::CreateObject(QESceneObject::kBodyPartID, scene, scene->mHandler));
    if (part == nullptr)
        return nullptr;
    // The internal name serves as both names of the copy, so the foreign actor's display name is
    // not carried over.
    part->SetInternalName(foreign->GetInternalName());
    part->SetName(foreign->GetInternalName());
    BDynamicArray<QESceneObject*>* channels = foreign->mParmList;
    for (int32_t i = 1; channels != nullptr && i <= channels->Count(); ++i) {
        QEParm* source = dynamic_cast<QEParm*>(channels->NthItem(i));
        int first = 1, code = 0, last = 0;
        if (source == nullptr || !CopiedChannel(source, &first, &code, &last))
            continue;
        // The copy is created from the type id of its source, which the cast to QETranParm further
        // down relies on.
        QEParm* copy =
            dynamic_cast<QEParm*>(QEScene::CreateObject(source->GetType(), scene, scene->mHandler));
        // A channel that cannot be created is passed over and the others are still copied.
        if (copy == nullptr)
            continue;
        copy->IParm(source->GetInternalName(), first, code, part, last);
        copy->SetInternalName(source->GetInternalName());
        copy->SetName(source->GetName());
        copy->SetHidden(source->IsHidden() ? 1 : 0);
        copy->SetInitValue(source->GetInitValue());
        copy->SetValue(source->GetValue());
        copy->SetMinValue(source->GetMinValue());
        copy->SetMaxValue(source->GetMaxValue());
        float scale = 1.0f;
        source->GetTrackingScale(&scale);
        copy->SetTrackingScale(scale);
        // The tracking multiplier is handled only for translation channels, hence the test on the
        // source before the copy is cast.
        if (auto* t = dynamic_cast<QETranParm*>(source))
            static_cast<QETranParm*>(copy)->SetTrackingScaleMultiplier(t->GetTrackingScaleMultiplier());
        // This later call decides the value: the copy ends up with what its source has at frame 0,
        // not with the current value set above, which may come from another frame.
        copy->SetValue(source->GetValueFrame(0.0f));
        part->AddParm(copy, true);
    }
    return part;
}

// A free actor, or one already in this figure, becomes the root itself. An actor of another figure
// stays where it is and a copy of it, with its transform and offset channels, takes the role here.
long figureBlockCmd_root(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = Named(parser, Line(file, 256));
    QEFigure* figure = FigureOf(parser);
    QEScene* scene = QEFigureBlockCommandsSceneOf(parser);
    if (actor == nullptr || figure == nullptr || scene == nullptr)
        return 0;
    if (actor->mFigure == nullptr || actor->mFigure == figure) {
        // Membership is tested by name first, so an actor that is already listed is not appended
        // again.
        if (MemberNamed(figure, actor->GetInternalName()) == nullptr)
            MakeMember(scene, figure, actor);
        figure->mRootActor = actor;
        return 0;
    }
    // The code goes on after the assertion, so the lines below must handle the case whenever it
    // returns.
    PB_CallAssert_(kQEFigureBlockCommandsSrc, __LINE__);  // the root of another figure
    QEActor3D* copy = CopyOfForeignRoot(scene, actor);
    if (copy == nullptr)
        return 0;
    MakeMember(scene, figure, copy);
    figure->mRootActor = copy;
    return 0;
}

// The child's name stands on the keyword's line and the parent's on the next one, as
// writeAddChilds lays them out. Also serves "addChildProp", with no difference in treatment.
long figureBlockCmd_addChild(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string childName = Line(file, 256);
    // Both names are read before anything is looked up, so an unknown child does not leave the
    // parent's line behind to be taken for a keyword.
    const std::string parentName = Line(file, 256);
    QEActor3D* child = Named(parser, childName);
    QEActor3D* parent = Named(parser, parentName);
    QEFigure* figure = FigureOf(parser);
    QEScene* scene = QEFigureBlockCommandsSceneOf(parser);
    // A figure file declares no universe of its own; its markers hang from the scene's.
    if (parent == nullptr && parentName == "UNIVERSE" && scene != nullptr)
        parent = scene->GetActorByExtactInternalName("UNIVERSE");
    // A parent that already hangs below the child would close a loop in the hierarchy, and
    // recursive walks such as qeActorDoRecursiveWrite would not end; such a line is dropped.
    if (child == nullptr || parent == nullptr || figure == nullptr || scene == nullptr ||
        QEParentMakesCycle(child, parent))
        return 0;
    // Unlike a foreign root, a foreign child is refused and not copied.
    if (child->mFigure != nullptr && child->mFigure != figure) {
        PB_CallAssert_(kQEFigureBlockCommandsSrc, __LINE__);  // a child of another figure
        return 0;
    }
    const char* name = child->GetInternalName();
    // The longer name has to be tested first, because "GoalCenterOfMass" also contains
    // "CenterOfMass" and would otherwise be taken for the plain marker.
    const char* unique = std::strstr(name, "GoalCenterOfMass") ? "GoalCenterOfMass"
                         : std::strstr(name, "CenterOfMass")   ? "CenterOfMass"
                                                               : nullptr;
    // A figure holds at most one marker of each of the two kinds through this path. If a member
    // already matches, the line is ignored and the child gets neither the parent nor the
    // membership.
    if (unique != nullptr)
        for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
            if (COMInternalNameMatch(figure->mActorList.NthItem(i), const_cast<char*>(unique)))
                return 0;
    child->SetParentByActor(parent, false, false, false, nullptr, false, false, true, -1);
    // An actor that is already a member only has its parent changed.
    if (MemberNamed(figure, name) == nullptr)
        MakeMember(scene, figure, child);
    return 0;
}

long figureBlockCmd_weld(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The two reads are separate statements because their order matters: the actor comes first and
    // its goal on the next line. An actor is not welded to itself.
    QEActor3D* actor = Named(parser, Line(file, 256));
    QEActor3D* goal = Named(parser, Line(file, 256));
    if (actor != nullptr && goal != nullptr && actor != goal && FigureOf(parser) != nullptr)
        SetActorWeldGoals(actor, goal);
    return 0;
}

long figureBlockCmd_defaultPick(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string name = Line(file, 256);
    QEFigure* figure = FigureOf(parser);
    QEScene* scene = QEFigureBlockCommandsSceneOf(parser);
    if (figure == nullptr || scene == nullptr || scene->mParser == nullptr)
        return 0;
    auto* actor = static_cast<QEActor3D*>(scene->mParser->GetNamedItem("actor", name.c_str()));
    // An actor outside this figure is replaced by the figure's root, so the pick stays within the
    // figure. This needs the root to be known by now, and WriteFigureBlocks does write "root"
    // before "defaultPick". An unknown name leaves the former pick in place.
    if (actor != nullptr)
        figure->mDefaultPick = actor->mFigure == figure ? actor : figure->mRootActor;
    return 0;
}

// "allowsBending", "conforming", "conformScale", "conformMorphs", "locked": one flag bit each.
long figureBlockCmd_allowsBending(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    int v = 0;
    QEFigure* figure = FigureOf(parser);
    if (file == nullptr || !file->getint(&v) || figure == nullptr)
        return 0;
    const std::string k = keyword;
    // The last arm stands for "allowsBending", so a further keyword given to this handler needs an
    // arm of its own or it will change that bit.
    const uint32_t bit = k == "conforming"      ? kFigureConforming
                         : k == "conformScale"  ? kFigureConformScale
                         : k == "conformMorphs" ? kFigureConformMorphs
                         : k == "locked"        ? kFigureLocked
                                                : kFigureAllowsBending;
    // Any value other than zero sets the bit, and the remaining flags keep their state.
    if (v != 0)
        figure->mFlags |= bit;
    else
        figure->mFlags &= ~bit;
    return 0;
}

// One handler for the whole-number keywords, told apart by the keyword text. A value that cannot
// be read leaves the figure unchanged.
long figureBlockCmd_getLong(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    long v = 0;
    QEFigure* figure = FigureOf(parser);
    if (file == nullptr || !file->getlong(&v) || figure == nullptr)
        return 0;
    const std::string k = keyword;
    const int32_t value = static_cast<int32_t>(v);
    // For "displayOn" only the low byte counts: 1 turns the display on, while 0 and 256 both turn
    // it off.
    if (k == "figureType")
        figure->mFigureType = value;
    else if (k == "origFigureType")
        figure->mOrigFigureType = value;
    else if (k == "displayOn")
        figure->mDisplayOn = (v & 0xFF) != 0;
    else if (k == "textureIndex")
        figure->mTextureIndex = value;
    else if (k == "bumpIndex")
        figure->mBumpIndex = value;
    else if (k == "ksIgnoreTexture") {
        // This number is kept as one bit of the material flags, not as a field of its own.
        if (v != 0)
            figure->mMaterialFlags |= kFigureKsIgnoreTexture;
        else
            figure->mMaterialFlags &= ~kFigureKsIgnoreTexture;
    }
    // "leftHandType" and "rightHandType" are read and change nothing.
    return 0;
}

long figureBlockCmd_getReal(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    float v = 0.0f;
    QEFigure* figure = FigureOf(parser);
    if (file == nullptr || !file->getfloat(&v) || figure == nullptr)
        return 0;
    const std::string k = keyword;
    if (k == "canonType") {
        // The value has to be stored before the two rebuilds, so that they run with the figure's
        // new setting. The other real numbers are only stored.
        figure->mCanonType = v;
        figure->MakeGeom();
        figure->MakeHeadGuides();
    } else if (k == "NsExponent") {
        figure->mNsExponent = v;
    } else if (k == "bumpStrength") {
        figure->mBumpStrength = v;
    }
    return 0;
}

long figureBlockCmd_getColor(BFile* file, QEParser* parser, char* keyword, char*, void*)
{
    // The numbers are collected here first, so a line with fewer than four leaves the figure's
    // colour as it was.
    float c[4];
    for (float& v : c)
        if (file == nullptr || !file->getfloat(&v))
            return 0;
    QEFigure* figure = FigureOf(parser);
    if (figure == nullptr)
        return 0;
    const std::string k = keyword;
    // "TextureColor" is the case left over when none of the three names fits.
    float* target = k == "KaColor"   ? figure->mKaColor
                    : k == "KdColor" ? figure->mKdColor
                    : k == "KsColor" ? figure->mKsColor
                                     : figure->mTextureColor;
    target[0] = c[0];
    target[1] = c[1];
    target[2] = c[2];
    // The fourth number must be present but its value is dropped: a line of 0.2 0.4 0.6 0.5 is
    // stored as 0.2, 0.4, 0.6, 1.
    target[3] = 1.0f;
    return 0;
}

// Four lines name an actor, its channel, the other actor and that one's channel, in the order
// writeLinkedParms2 writes them. All four are read before the first test, to keep the stream in
// step.
long figureBlockCmd_linkParms(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string a = Line(file, 256);
    const std::string pa = Line(file, 256);
    const std::string b = Line(file, 256);
    const std::string pb = Line(file, 256);
    QEActor3D* actorA = Named(parser, a);
    QEActor3D* actorB = Named(parser, b);
    if (actorA == nullptr || actorB == nullptr)
        return 0;
    QEParm* channelA = actorA->FindParmByInternalName(pa.c_str());
    QEParm* channelB = actorB->FindParmByInternalName(pb.c_str());
    // A channel cannot be linked to itself, and both must exist before either one is touched.
    if (channelA == nullptr || channelB == nullptr || channelA == channelB)
        return 0;
    // The link is stored at both ends. A saved figure therefore names a pair once from each side
    // when both actors are members, and reading the second entry sets the same pair again.
    channelA->SetLinkedParm(channelB);
    channelB->SetLinkedParm(channelA);
    return 0;
}

long figureBlockCmd_displayMode(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The word starts out empty, so the lookup below gets an empty string when there is no file to
    // read from.
    char word[32] = "";
    if (file != nullptr)
        file->getword(word, sizeof word);
    if (QEFigure* figure = FigureOf(parser))
        figure->mDisplayStyle = QEDisplayStyleOfWord(word);
    return 0;
}

long figureBlockCmd_attribute(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string text = Line(file, 1024);
    QEFigure* figure = FigureOf(parser);
    if (figure == nullptr) {
        PB_CallAssert_(kQEFigureBlockCommandsSrc, __LINE__);
        return 0;
    }
    // Attributes pile up in reading order and are written back in that order; repeated texts are
    // kept.
    figure->mAttributes.push_back(text);
    return 0;
}

// A colon path when the text begins with ':', else a POSIX path.
void StoreScript(QEFigure* figure, const std::string& path, const std::string& args)
{
    // An empty path leaves any script the figure already has in place.
    if (figure == nullptr || path.empty())
        return;
    BKorvuPath script(path.c_str(), path[0] == ':' ? BPath::kMacPath : BPath::kPosixPath);
    figure->SetPythonStartupScript(0, nullptr, &script, args.c_str());
}

// The older form: two numbers, which are read only to step over them, and then a path without
// arguments.
long figureBlockCmd_pythonStartupScript(BFile* file, QEParser* parser, char*, char*, void*)
{
    long ignored = 0;
    if (file == nullptr || !file->getlong(&ignored) || !file->getlong(&ignored))
        return 0;
    // The quotes are kept here so that an explicit pair of empty quotes, which means no script,
    // can be recognised before they are removed.
    const std::string text = Line(file, 1024, false);
    if (text == "\"\"")
        return 0;
    std::string path = text;
    // Quotes come off only as a pair. The length test keeps a lone quote character from counting
    // as both the opening and the closing one.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
    StoreScript(FigureOf(parser), path, "");
    return 0;
}

long figureBlockCmd_pythonStartupScriptEx(BFile* file, QEParser* parser, char*, char*, void*)
{
    // The quotes must stay in the text, since the writer puts them around the path to divide it
    // from the arguments that follow.
    const std::string text = Line(file, 1024, false);
    std::string path, args;
    if (text.empty() || !QESplitScriptLine(text, path, args))
        return 0;
    StoreScript(FigureOf(parser), path, args);
    return 0;
}

long figureBlockCmd_visemeMapFile(BFile* file, QEParser* parser, char*, char*, void*)
{
    const std::string text = Line(file, 1024);
    // A name longer than the figure's fixed buffer is cut to fit and still ends in a zero.
    if (QEFigure* figure = FigureOf(parser))
        std::snprintf(figure->mVisemeMapFile, sizeof figure->mVisemeMapFile, "%s", text.c_str());
    return 0;
}

// One row of the keyword table, passed field by field to AddCommand. Several rows may share a
// handler, which then uses the keyword it receives to tell them apart, so the spelling here and in
// the handler must agree.
struct FigureKeyword {
    const char* keyword;
    QEParserHandler handler;
    unsigned char named;
};
// In table order.
const FigureKeyword kFigureKeywords[] = {
    {"material", mtlBlockCmd_mtlBlock, 1},
    {"presetMaterial", mtlBlockCmd_presetMtlBlock, 1},
    {"off", figureBlockCmd_off, 0},
    {"on", figureBlockCmd_off, 0},
    {"name", figureBlockCmd_name, 0},
    {"root", figureBlockCmd_root, 0},
    {"addChild", figureBlockCmd_addChild, 0},
    {"addChildProp", figureBlockCmd_addChild, 0},
    {"weld", figureBlockCmd_weld, 0},
    {"defaultPick", figureBlockCmd_defaultPick, 0},
    {"allowsBending", figureBlockCmd_allowsBending, 0},
    {"conforming", figureBlockCmd_allowsBending, 0},
    {"conformScale", figureBlockCmd_allowsBending, 0},
    {"conformMorphs", figureBlockCmd_allowsBending, 0},
    {"inkyChain", figureBlockCmd_inkyChainBlock, 1},
    {"figureType", figureBlockCmd_getLong, 0},
    {"origFigureType", figureBlockCmd_getLong, 0},
    {"canonType", figureBlockCmd_getReal, 0},
    {"displayOn", figureBlockCmd_getLong, 0},
    {"KaColor", figureBlockCmd_getColor, 0},
    {"KdColor", figureBlockCmd_getColor, 0},
    {"KsColor", figureBlockCmd_getColor, 0},
    {"TextureColor", figureBlockCmd_getColor, 0},
    {"NsExponent", figureBlockCmd_getReal, 0},
    {"bumpStrength", figureBlockCmd_getReal, 0},
    {"textureIndex", figureBlockCmd_getLong, 0},
    {"bumpIndex", figureBlockCmd_getLong, 0},
    {"ksIgnoreTexture", figureBlockCmd_getLong, 0},
    {"linkParms", figureBlockCmd_linkParms, 0},
    {"displayMode", figureBlockCmd_displayMode, 0},
    {"locked", figureBlockCmd_allowsBending, 0},
    {"attribute", figureBlockCmd_attribute, 0},
    {"pythonStartupScript", figureBlockCmd_pythonStartupScript, 0},
    {"pythonStartupScriptEx", figureBlockCmd_pythonStartupScriptEx, 0},
    {"visemeMapFile", figureBlockCmd_visemeMapFile, 0},
    {"leftHandType", figureBlockCmd_getLong, 0},
    {"rightHandType", figureBlockCmd_getLong, 0},
};

}  // namespace

// Compares two names by their stem and returns 1 on a match. "CenterOfMass 2:5" first loses ":5"
// and then " 2", so it equals "CenterOfMass". A null on either side is no match.
unsigned char COMInternalNameMatch(void* object, void* name)
{
    if (object == nullptr || name == nullptr)
        return 0;
    auto cut = [](const char* text) {
        std::string s = std::string(text).substr(0, 255);
        // The cut is made at the last colon, so "a:b:3" keeps "a:b"; the blank searched for
        // afterwards is the first one.
        const size_t colon = s.rfind(':');
        if (colon != std::string::npos)
            s.erase(colon);
        const size_t blank = s.find(' ');
        if (blank != std::string::npos)
            s.erase(blank);
        return s;
    };
    return cut(static_cast<QESceneObject*>(object)->GetInternalName()) == cut(static_cast<const char*>(name))
               ? 1
               : 0;
}

// Handles a whole figure block and returns the figure's address as a number, or 0 when there is
// none. The figure is the one handed in through data, else the scene's current one when updating,
// else a new one.
long tovelDocCmd_figureBlock(BFile* file, QEParser* parser, char*, char*, void* data)
{
    QEScene* scene = QEFigureBlockCommandsSceneOf(parser);
    if (file == nullptr || parser == nullptr)
        return 0;
    // The pointer is read back as a QESceneObject, so a caller has to pass it as that type; null
    // is allowed and means that a figure must be found here.
    QEFigure* figure = dynamic_cast<QEFigure*>(static_cast<QESceneObject*>(data));
    bool made = false;
    if (figure == nullptr && scene != nullptr) {
        if ((gIOFlags & kIOUpdateExisting) && scene->mCurrentFigure != nullptr) {
            figure = scene->mCurrentFigure;
        } else {
            figure = NewFigure(scene);
            made = figure != nullptr;
        }
    }
    if (figure == nullptr) {
        // Without a figure the block is still stepped over, so the outer parser does not take its
        // contents for keywords of its own.
        parser->IgnoreNextBlock(file);
        return 0;
    }
    // Only a figure made just now records the file it comes from. One that was handed in or is
    // being updated keeps its own source fields.
    if (made && (gIOFlags & kIOUpdateExisting) == 0 &&
        (gFigureResFile != -1 || gFigureScriptName[0] != '\0')) {
        std::snprintf(figure->mFigureResFile, sizeof figure->mFigureResFile, "%s", gFigureScriptName);
        figure->mFigureResId = gFigureResFile;
        if (gGeomHandler != nullptr)
            figure->mGeomCacheFigureId = static_cast<int32_t>(gGeomHandler->FindFigureID(figure));
    }
    {
        // The nested parser lives only for this scope and is gone before the closing work starts.
        // Its data pointer is what FigureOf returns to the handlers.
        QEParser sub;
        sub.SetOuter(parser);
        sub.SetScene(scene);
        sub.SetData(static_cast<QESceneObject*>(figure));
        for (const FigureKeyword& k : kFigureKeywords)
            sub.AddCommand(k.keyword, k.handler, k.named);
        sub.ParseAsciiStream(file);
    }
    if (QEFigure* current = scene->mCurrentFigure) {
        // The use count goes up only for a figure that has a root after its block was read.
        if (current->mRootActor != nullptr && gGeomHandler != nullptr)
            gGeomHandler->IncrementUseOfFigure(gGeomHandler->FindFigureID(current));
        // Body parts read before their figure bound their meshes to materials of their own; the
        // figure's materials of the same names replace them (slots it has no material for stay).
        for (int32_t i = 1; i <= current->mActorList.Count(); ++i) {
            QEActor3D* actor = current->mActorList.NthItem(i);
            // Body parts flagged as having custom materials keep their own; props and other kinds
            // are not touched.
            if (actor == nullptr || actor->GetType() != QESceneObject::kBodyPartID ||
                (actor->mFlags & kActorCustomMaterial) != 0)
                continue;
            for (GEOM* mesh : {actor->mGeom, actor->mTrackingGeom}) {
                // Either mesh may be null, which the loop condition covers. Material slots count
                // from 0, unlike the actor list, which counts from 1.
                for (int32_t s = 0; mesh != nullptr && s < mesh->NumMaterials(); ++s) {
                    BGeomMaterial* slot = mesh->Material(s);
                    // Materials are matched by name, so an unnamed slot has nothing to look up and
                    // keeps what it has.
                    if (slot == nullptr || slot->name.IsEmpty())
                        continue;
                    if (MEMaterial* shared = current->FindMaterialByInternalName(slot->name.c_str()))
                        slot->mtl = shared;
                }
            }
        }
        // A figure with a root tidies itself: bounds and its centre-of-mass markers.
        if (current->mRootActor != nullptr)
            current->CleanupBounds();
        // Runs for a figure without a root too, unlike the bounds step above.
        current->CheckIKGoalLimits();
    }
    return reinterpret_cast<long>(figure);
}

// ==== writing ====================================================================================
//
// A figure's two sections in a scene:
//   geometry: [figureResFile] per actor actorDoWriteGeomBlock
//   actors:   [figureResFile] per actor actorDoWrite, then the figure block

QEFigure* globalFig = nullptr;

namespace {

// Deformers and zones are matched as families, the base prop by its exact type.
bool IsDeformerZoneOrBase(const QEActor3D* actor)
{
    return actor->IsKindOf(QESceneObject::kDeformerPropKind) ||
           actor->IsKindOf(QESceneObject::kZonePropKind) || actor->GetType() == QEBaseProp::kID;
}

// The declaration header of an actor's kind: the first row that fits.
const char* GeomHeader(const QEActor3D* actor)
{
    // The header is a printf format with a single %s for the actor's internal name, and it opens
    // the brace that WriteGeomBlock closes.
    struct Row {
        QESceneObject::ID kind;  // a family (low 16 bits zero) or one id
        const char* header;
    };
    static const Row kRows[] = {{QESceneObject::kCameraID, "camera %s\n\t{\n"},
                                {QESceneObject::kLightID, "light %s\n\t{\n"},
                                {QESceneObject::kCurvePropKind, "curveProp %s\n\t{\n"},
                                {QEBaseProp::kID, "baseProp %s\n\t{\n"},
                                {0x4c003c, "magnetDeformerProp %s\n\t{\n"},
                                {0x4c0043, "waveDeformerProp %s\n\t{\n"},
                                {0x8c003d, "sphereZoneProp %s\n\t{\n"},
                                {0x8c003e, "spheres2ZoneProp %s\n\t{\n"},
                                {0x10c0076, "hairProp %s\n\t{\n"},
                                {0x20c007a, "uniformForceFieldProp %s\n\t{\n"},
                                {0x20c0089, "coneForceFieldProp %s\n\t{\n"},
                                {0x20c008a, "controlProp %s\n\t{\n"}};
    // Actors outside the prop family do not walk the table but pick the first two rows by index,
    // so the camera and light rows must stay at positions 0 and 1.
    if (!actor->IsKindOf(QESceneObject::kPropKind))
        return actor->GetType() == QESceneObject::kCameraID ? kRows[0].header
               : actor->IsLight()                           ? kRows[1].header
                                                            : "actor %s\n\t{\n";
    for (const Row& row : kRows)
        if (actor->IsKindOf(row.kind))
            return row.header;
    return "prop %s\n\t{\n";
}

// The chain stops at the first write that fails and returns false; the callers turn that into
// gSaveDiskProblem.
bool WriteGeomBlock(QEActor3D* actor, BFile* file)
{
    return file->printf(GeomHeader(actor), actor->GetInternalName()) && actor->WriteGeomInfoBlock(file) &&
           file->printf("\n\t}\n");
}

// The figure's geometry file line; none in a pose write or without a file ("none" is the
// reader's word for a figure read without one).
void WriteGeomSourceLines(QEFigure* figure, BFile* file)
{
    if ((gIOFlags & kIOPoseData) != 0 || figure->mFigureResFile[0] == '\0' ||
        std::strcmp(figure->mFigureResFile, "none") == 0)
        return;
    char name[256];
    // The name is made universal in a local copy, so the path stored in the figure does not change
    // when it is saved.
    std::snprintf(name, sizeof name, "%s", figure->mFigureResFile);
    MakeUniversalNameKorvu2(name, sizeof name);
    const BString written = KorvuMakeFileNameForWrite(BString(name));
    // The morph file line goes out ahead of figureResFile, and under the same conditions, since
    // the early return above covers both.
    figure->WriteMorphBinaryFile(file);
    file->printf("figureResFile %s\n", written.c_str());
}

// Depends on globalFig, which has to be set to the figure being written before the child writers
// run.
bool IsGlobalRoot(const QEActor3D* actor)
{
    return globalFig != nullptr && globalFig->mRootActor == actor;
}

// Calls fn for each member in list order and passes over null entries, so callbacks get a valid
// pointer.
template <class Fn>
void ForEachActor(QEFigure* figure, Fn fn)
{
    for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
        if (QEActor3D* actor = figure->mActorList.NthItem(i))
            fn(actor);
}

}  // namespace

// Writes one actor's geometry block unless a flag rules it out. The filters are independent, and
// an actor must pass all of them.
void actorDoWriteGeomBlock(void* actorPtr, void* filePtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    BFile* file = static_cast<BFile*>(filePtr);
    if (actor == nullptr || file == nullptr)
        return;
    const uint32_t f = gIOFlags;
    if ((f & kIOSelectedOnly) != 0 && (actor->mFlags & kActorInSelection) == 0)
        return;
    if ((actor->mFlags & kActorNeverWritten) != 0)
        return;
    if ((f & kIOSkipDeformerProps) != 0 && IsDeformerZoneOrBase(actor))
        return;
    // In a pose write, deformers, zones and base props need kIOPoseDeformerProps. Other props pass
    // with either that flag or kIOPoseFigureProps. With only kIOPoseFigureProps set, a plain prop
    // is written and a magnet is not.
    if ((f & kIOPoseData) != 0) {
        if ((f & kIOPoseDeformerProps) == 0 &&
            (IsDeformerZoneOrBase(actor) ||
             ((f & kIOPoseFigureProps) == 0 && actor->IsKindOf(QESceneObject::kPropKind))))
            return;
        // A pose leaves out the body parts of a figure, except those of storage kind 5 when
        // kIOWriteKind5Scale is set. A body part without a figure passes.
        if (actor->GetType() == QESceneObject::kBodyPartID && actor->mFigure != nullptr &&
            ((f & kIOWriteKind5Scale) == 0 || actor->mStorageKind != 5))
            return;
    }
    if ((f & kIOSkipBodyActor) != 0 && strInternalNameMatch(actor->GetInternalName(), "BODY"))
        return;
    if (!WriteGeomBlock(actor, file))
        gSaveDiskProblem = 1;
}

// The root gets no line here because the figure block names it in a "root" line, and an actor
// without a parent has nothing to state.
void writeAddChilds(void* actorPtr, void* filePtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    BFile* file = static_cast<BFile*>(filePtr);
    if (actor == nullptr || file == nullptr || IsGlobalRoot(actor) || actor->mParent == nullptr)
        return;
    // The figure-props flag is looked at first. If both pose flags are set, all props of a figure
    // are written, not just deformers, zones and base props.
    if ((gIOFlags & kIOPoseFigureProps) != 0) {
        if (!actor->IsKindOf(QESceneObject::kPropKind) || actor->mFigure == nullptr)
            return;
    } else if ((gIOFlags & kIOPoseDeformerProps) != 0 && !IsDeformerZoneOrBase(actor)) {
        return;
    }
    file->printf("\taddChild    %s \n\t\t\t %s\n", actor->GetInternalName(),
                 actor->mParent->GetInternalName());
}

// Writes the same two lines as writeAddChilds, but for deformers, zones and base props alone and
// without looking at gIOFlags.
void writeAddDeformerChild(void* actorPtr, void* filePtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor != nullptr && filePtr != nullptr && IsDeformerZoneOrBase(actor) && !IsGlobalRoot(actor) &&
        actor->mParent != nullptr)
        static_cast<BFile*>(filePtr)->printf("\taddChild    %s \n\t\t\t %s\n", actor->GetInternalName(),
                                             actor->mParent->GetInternalName());
}

// Covers every kind of prop and uses the "addChildProp" keyword, which is read by the same handler
// as "addChild".
void writeAddPropChilds(void* actorPtr, void* filePtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor != nullptr && filePtr != nullptr && actor->IsKindOf(QESceneObject::kPropKind) &&
        !IsGlobalRoot(actor) && actor->mParent != nullptr)
        static_cast<BFile*>(filePtr)->printf("\taddChildProp   %s \n\t\t\t %s\n", actor->GetInternalName(),
                                             actor->mParent->GetInternalName());
}

void writeLinkedParms2(void* parmPtr, void* filePtr)
{
    QEParm* parm = static_cast<QEParm*>(parmPtr);
    if (parm == nullptr || filePtr == nullptr)
        return;
    const QEParm* linked = parm->GetLinkedParm();
    // The text finds a channel by its actor's name and its own, so a link can be written only when
    // both ends belong to an actor.
    if (linked == nullptr || parm->GetActor() == nullptr || linked->GetActor() == nullptr)
        return;
    static_cast<BFile*>(filePtr)->printf("\tlinkParms    %s\n\t\t\t %s\n\t\t\t %s\n\t\t\t %s\n",
                                         parm->GetActor()->GetInternalName(), parm->GetInternalName(),
                                         linked->GetActor()->GetInternalName(), linked->GetInternalName());
}

void writeLinkedParms(void* actorPtr, void* filePtr)
{
    if (QEActor3D* actor = static_cast<QEActor3D*>(actorPtr))
        QEForEachChannel(actor, [filePtr](QEParm* parm) { writeLinkedParms2(parm, filePtr); });
}

void writeWelds(void* actorPtr, void* filePtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr || filePtr == nullptr)
        return;
    // Bounded by the size of the goal array as well as by the stored count; empty places are
    // skipped. Each goal gets a "weld" entry of its own.
    for (int32_t g = 0; g < actor->mWeldGoals.count && g < kMaxWeldGoals; ++g)
        if (const QEActor3D* goal = actor->mWeldGoals.actors[g])
            static_cast<BFile*>(filePtr)->printf("\tweld    %s  \n\t\t\t %s\n", actor->GetInternalName(),
                                                 goal->GetInternalName());
}

// Saves an actor and then everything below it, parents before children. The walk ends only because
// the hierarchy has no loops.
void qeActorDoRecursiveWrite(void* actorPtr, void* filePtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr || filePtr == nullptr)
        return;
    // A camera left out here takes its whole branch with it, whereas an actor flagged as never
    // written is itself skipped but its children are still visited.
    if ((gIOFlags & kIOSkipTranslations) != 0 && actor->GetType() == QESceneObject::kCameraID)
        return;
    if ((actor->mFlags & kActorNeverWritten) == 0)
        actor->DoSave(static_cast<BFile*>(filePtr));
    BDynamicArray<QESceneObject*>* children = actor->mChildList;
    for (int32_t i = 1; children != nullptr && i <= children->Count(); ++i)
        if (QEActor3D* child = dynamic_cast<QEActor3D*>(children->NthItem(i)))
            qeActorDoRecursiveWrite(child, filePtr);
}

// Writes the geometry block of deformers, zones and base props only; of the actor's flags it
// respects kActorNeverWritten, and it does not consult gIOFlags.
void actorDoWriteDefomerBlock(void* actorPtr, void* filePtr)
{
    QEActor3D* actor = static_cast<QEActor3D*>(actorPtr);
    if (actor == nullptr || filePtr == nullptr || !IsDeformerZoneOrBase(actor) ||
        (actor->mFlags & kActorNeverWritten) != 0)
        return;
    if (!WriteGeomBlock(actor, static_cast<BFile*>(filePtr)))
        gSaveDiskProblem = 1;
}

int QEFigure::WriteMorphBinaryFile(BFile* file)
{
    // When all morphs are forced out as text there is no side file to name.
    if (file == nullptr || QEMorphWriter::msForceAllMorphsText)
        return 0;
    // A library save names the one side file it wrote; otherwise the file the figure's built-in
    // morphs were read from.
    const char* name = QEMorphWriter::msForceAllMorphsBuiltin
                           ? QEMorphWriter::msBuiltInMorphResFileName.c_str()
                           : GetWVDFilePath(this);
    // An empty or null name writes no line at all, so the keyword does not appear without a file.
    if (name != nullptr && name[0] != '\0')
        file->printf("morphBinaryFile %s\n", KorvuMakeFileNameForWrite(BString(name)).c_str());
    return 0;
}

int QEFigure::WriteFigureGeomBlocks(BFile* file)
{
    if (file == nullptr)
        return 0;
    WriteGeomSourceLines(this, file);
    const uint32_t f = gIOFlags;
    // A full write visits every actor. A pose write does so only if one of the three flags could
    // let an actor through, and actorDoWriteGeomBlock then makes the choice for each. Failures
    // there show up in gSaveDiskProblem, not in the return value.
    if ((f & (kIOPoseFigureProps | kIOWriteKind5Scale | kIOPoseDeformerProps)) != 0 || (f & kIOPoseData) == 0)
        ForEachActor(this, [file](QEActor3D* actor) { actorDoWriteGeomBlock(actor, file); });
    return 0;
}

// Returns -1 when there is no file or a checked write fails, which may leave a partly written
// block behind; the caller then records the disk problem.
int QEFigure::WriteFigureBlocks(BFile* file)
{
    if (file == nullptr)
        return -1;
    WriteGeomSourceLines(this, file);
    // The actors go out before the figure block because the block refers to them by name, and its
    // handlers look those names up as they read.
    ForEachActor(this, [file](QEActor3D* actor) { actorDoWrite(actor, file); });
    if (!file->printf("\nfigure \n\t{\n"))
        return -1;
    const uint32_t f = gIOFlags;
    // A pose write with props needs only the parent lines, so the block closes after them.
    if ((f & (kIOPoseFigureProps | kIOPoseDeformerProps)) != 0) {
        globalFig = this;
        ForEachActor(this, [file](QEActor3D* actor) { writeAddChilds(actor, file); });
        file->printf("\t}\n");
        return 0;
    }
    // A plain pose still gets a figure block, but an empty one.
    if ((f & kIOPoseData) != 0) {
        file->printf("\t}\n");
        return 0;
    }
    // The localised word for "Figure" goes out as "Figure", so that another language reads its own.
    std::string word = GetName(), rest;
    // Only the part before the first blank is compared with the localised word. "Figur 3" splits
    // into "Figur" and " 3"; the blank stays with the rest, so the two are joined again without
    // adding one. A name without a blank is compared whole.
    const size_t blank = word.find(' ');
    if (blank != std::string::npos) {
        rest = word.substr(blank);
        word.resize(blank);
    }
    if (gStrArray[61][0] != '\0' && word == gStrArray[61])
        word = "Figure";
    if (!file->printf("\tname    %s%s\n", word.c_str(), rest.c_str()))
        return -1;
    // The root comes ahead of the child lines and of "defaultPick", whose handler falls back on
    // the root.
    if (mRootActor != nullptr && !file->printf("\troot    %s\n", mRootActor->GetInternalName()))
        return -1;
    // Must be set before the child lines are written, or the root would be tested against the
    // figure that was saved last.
    globalFig = this;
    ForEachActor(this, [file](QEActor3D* actor) { writeAddChilds(actor, file); });
    for (int32_t c = 0; c < mNumInkyChains; ++c)
        if (QEInkyChain* chain = GetInkyChain(c))
            chain->WriteInkyBlock(file);
    if (mDefaultPick != nullptr && !file->printf("\tdefaultPick %s \n", mDefaultPick->GetInternalName()))
        return -1;
    if (!file->printf("\tdisplayOn %d \n", mDisplayOn ? 1 : 0))
        return -1;
    ForEachActor(this, [file](QEActor3D* actor) { writeLinkedParms(actor, file); });
    globalFig = this;
    ForEachActor(this, [file](QEActor3D* actor) { writeWelds(actor, file); });
    // The first failed write ends the chain. The two conform options and the viseme file are
    // written only when set, while bending and conforming always state 0 or 1.
    const bool ok = file->printf("\tallowsBending %d \n", (mFlags & kFigureAllowsBending) != 0 ? 1 : 0) &&
                    file->printf("\tfigureType %d \n", mFigureType) &&
                    file->printf("\torigFigureType %d \n", mOrigFigureType) &&
                    file->printf("\tcanonType %g \n", double(mCanonType)) &&
                    file->printf("\tconforming %d\n", (mFlags & kFigureConforming) != 0 ? 1 : 0) &&
                    ((mFlags & kFigureConformScale) == 0 || file->printf("\tconformScale 1\n")) &&
                    ((mFlags & kFigureConformMorphs) == 0 || file->printf("\tconformMorphs 1\n")) &&
                    (mVisemeMapFile[0] == '\0' || file->printf("\tvisemeMapFile \"%s\"\n", mVisemeMapFile));
    if (!ok)
        return -1;
    if (mStartupScriptPath != nullptr) {
        // A relative path goes out in its Mac form and any other as a full path. StoreScript
        // chooses between the two on reading by a leading colon.
        const BString& path = mStartupScriptPath->IsRelative() ? mStartupScriptPath->GetMacPath()
                                                               : mStartupScriptPath->GetFullPath();
        if (!file->printf("\tpythonStartupScriptEx \"%s\" %s\n", path.c_str(), mStartupScriptArgs.c_str()))
            return -1;
    }
    if (!QEWriteMaterialBlocks(file, mMaterials))
        return -1;
    QEWriteDisplayStyle(file, mDisplayStyle);
    if (!file->printf("\tlocked %d\n", (mFlags & kFigureLocked) != 0 ? 1 : 0))
        return -1;
    for (const std::string& attribute : mAttributes)
        file->printf("\tattribute\t%s\n", attribute.c_str());
    file->printf("\t}\n");
    return 0;
}

// Only selected figures are written, and figures of type 8888 have no geometry section at all.
void figureDoWriteGeomBlocks(void* figurePtr, void* filePtr)
{
    QEFigure* figure = static_cast<QEFigure*>(figurePtr);
    if (figure == nullptr || filePtr == nullptr || (figure->mFlags & kFigureInSelection) == 0 ||
        figure->mFigureType == 8888)
        return;
    if (figure->WriteFigureGeomBlocks(static_cast<BFile*>(filePtr)) == -1)
        gSaveDiskProblem = 1;
}

void figureDoWriteActors(void* figurePtr, void* filePtr)
{
    QEFigure* figure = static_cast<QEFigure*>(figurePtr);
    if (figure == nullptr || filePtr == nullptr || (figure->mFlags & kFigureInSelection) == 0)
        return;
    // Figures of type 8888 do get an actors section, but only while kIO2Refactor is set.
    if (figure->mFigureType == 8888 && (gIOFlags2 & kIO2Refactor) == 0)
        return;
    if (figure->WriteFigureBlocks(static_cast<BFile*>(filePtr)) == -1)
        gSaveDiskProblem = 1;
}
