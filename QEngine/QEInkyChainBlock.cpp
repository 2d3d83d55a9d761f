// The "inkyChain" block of a figure block in the 3D scene text format: reading one IK chain of the
// figure (switch, display name, links, goal, link weights) and writing it back.
#include "Base/BDependentProvider.h"
#include "Base/BFile.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QELocalNames.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniversalNames.h"

#include <cstdio>
#include <cstring>

namespace {

// The pointer is cast unchecked, so the inkyBlockCmd handlers may only be registered on a parser
// whose data is a QEInkyChain, as figureBlockCmd_inkyChainBlock arranges with SetData.
QEInkyChain* ChainOf(QEParser* parser)
{
    return parser != nullptr ? static_cast<QEInkyChain*>(parser->GetData()) : nullptr;
}

// The actor named on the rest of the line among the objects read so far; null when none.
QEActor3D* NamedActor(BFile* file, QEParser* parser)
{
    char name[256] = "";
    // The name is read before the parser is tested, so the line is consumed even when no lookup
    // can follow.
    if (file == nullptr || file->readUntilEOL(name, sizeof name, true) <= 0 || parser == nullptr)
        return nullptr;
    return QE_FindAnyNamedActorItem(parser->GetScene(), name);
}

// Link data is a plain void pointer; the cast holds only while links store QEActor3D objects. Null
// for a link without an actor.
QEActor3D* LinkActor(const QEInkyChain* chain, int i)
{
    return static_cast<QEActor3D*>(chain->GetLinkData(i));
}

}  // namespace

// Serves both switch keywords: "on" sets the chain on, and any other keyword it is registered for
// sets it off.
long inkyBlockCmd_on(BFile*, QEParser* parser, char* keyword, char*, void*)
{
    if (QEInkyChain* chain = ChainOf(parser))
        chain->SetOnOff(std::strcmp(keyword, "on") == 0 ? 1 : 0);
    return 0;
}

long inkyBlockCmd_name(BFile* file, QEParser* parser, char*, char*, void*)
{
    char name[256] = "";
    // A result of zero passes here, whereas NamedActor rejects it, so an empty name is still
    // stored.
    if (file == nullptr || file->readUntilEOL(name, sizeof name, true) < 0)
        return 0;
    QEInkyChain* chain = ChainOf(parser);
    if (chain == nullptr)
        return 0;
    // Converted in place before SetName, which keeps at most 31 characters, so the conversion sees
    // the full text rather than a cut one. WriteInkyBlock applies the reverse conversion.
    MakeLocalNameKorvu2(name, sizeof name);
    chain->SetName(name);
    return 0;
}

long inkyBlockCmd_addLink(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* actor = NamedActor(file, parser);
    QEInkyChain* chain = ChainOf(parser);
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (actor == nullptr || chain == nullptr || scene == nullptr || scene->mCurrentFigure == nullptr)
        return 0;
    const int i = scene->mCurrentFigure->ChainAddInkyLink(chain, actor);
    // The index alone does not prove that a link was added: a failed append in the chain reports
    // linkCount - 1, which with three links is 2, an older link. Comparing the data catches that
    // before the actor is tied to the chain.
    if (i < 0 || chain->GetLinkData(i) != actor)
        return 0;
    actor->mInkyChain = chain;
    // Status 1 makes the previous link's world matrix the parent frame. Link 0 has no previous
    // link and is left alone.
    if (i > 0)
        chain->SetLinkParentStatus(i, i - 1, 1);
    return 0;
}

long inkyBlockCmd_goal(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEActor3D* goal = NamedActor(file, parser);
    QEInkyChain* chain = ChainOf(parser);
    if (goal == nullptr || chain == nullptr)
        return 0;
    chain->SetGoalData(goal);
    // The goal is tied back to the chain as well, so the relation can be followed from either
    // object.
    goal->mInkyFlags |= kInkyGoal;
    goal->mGoalInkyChain = chain;
    // Every link depends on the links after it and on the goal.
    const int n = chain->GetNumberLinks();
    // Only links already added are seen, so the goal line has to follow the addLink lines. With
    // three links the pairs (i, j) are (1,0), (2,0) and (2,1): link 0 is registered with links 1
    // and 2, link 1 with link 2, and both with the goal.
    for (int i = 1; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            QEActor3D* later = LinkActor(chain, i);
            QEActor3D* earlier = LinkActor(chain, j);
            // An object never depends on itself (a damaged block may name one actor twice).
            if (earlier == nullptr)
                continue;
            if (later != nullptr && later != earlier)
                later->AddDependent(earlier);
            if (goal != earlier)
                goal->AddDependent(earlier);
        }
    }
    // In the loop j stops at n - 2, so the last link is registered with the goal here.
    if (n >= 2 && LinkActor(chain, n - 1) != nullptr && LinkActor(chain, n - 1) != goal)
        goal->AddDependent(LinkActor(chain, n - 1));
    return 0;
}

long inkyBlockCmd_linkWeight(BFile* file, QEParser* parser, char*, char*, void*)
{
    int index = 0;
    float weight = 0.0f;
    QEInkyChain* chain = ChainOf(parser);
    if (file == nullptr || !file->getint(&index) || !file->getfloat(&weight) || chain == nullptr)
        return 0;
    // The index comes from the file and must name a link already added. SetLinkWeight stores the
    // absolute value, so -0.5 becomes 0.5, and normalises again after each line.
    if (index >= 0 && index < chain->GetNumberLinks())
        chain->SetLinkWeight(index, weight);
    return 0;
}

long figureBlockCmd_inkyChainBlock(BFile* file, QEParser* parser, char*, char* name, void* data)
{
    if (file == nullptr || parser == nullptr)
        return 0;
    const char* itemName = name != nullptr && name[0] != '\0' ? name : "inkyWithNoName";
    QEFigure* figure = static_cast<QEFigure*>(parser->GetData());
    QEInkyChain* chain = static_cast<QEInkyChain*>(data);
    // A chain passed in as data takes precedence; the figure is searched, and extended if needed,
    // only without one.
    if (chain == nullptr && figure != nullptr) {
        chain = figure->GetInkyChainByInternalName(itemName);
        if (chain == nullptr) {
            chain = figure->GetInkyChain(figure->NewInkyChain());
            if (chain != nullptr) {
                chain->SetInternalName(itemName);
                // The internal name also serves as display name until a name line in the block
                // replaces it.
                chain->SetName(itemName);
            }
        }
    }
    if (chain == nullptr) {
        // Without the skip, the block's contents would be taken for commands of the enclosing
        // figure block.
        parser->IgnoreNextBlock(file);
        return 0;
    }
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(parser->GetScene());
    sub.SetItemName(itemName);
    // The handlers get their chain from this data and look up actors through the scene, so both
    // must be set before parsing starts.
    sub.SetData(chain);
    sub.AddCommand("off", inkyBlockCmd_on, 0);
    sub.AddCommand("on", inkyBlockCmd_on, 0);
    sub.AddCommand("name", inkyBlockCmd_name, 0);
    sub.AddCommand("addLink", inkyBlockCmd_addLink, 0);
    sub.AddCommand("goal", inkyBlockCmd_goal, 0);
    sub.AddCommand("linkWeight", inkyBlockCmd_linkWeight, 0);
    sub.ParseAsciiStream(file);
    return reinterpret_cast<long>(chain);
}

bool QEInkyChain::WriteInkyBlock(BFile* file)
{
    if (file == nullptr)
        return false;
    bool ok = file->printf("\tinkyChain     %s  \n\t\t{\n", internalName) != 0;
    ok = ok && file->printf(GetOnOff() ? "\t\ton\n" : "\t\toff\n") != 0;
    // The name is written in its universal form; the chain keeps its own.
    char universal[sizeof name];
    std::snprintf(universal, sizeof universal, "%s", name);
    MakeUniversalNameKorvu2(universal, sizeof universal);
    ok = ok && file->printf("\t\tname %s\n", universal) != 0;
    // Links come first because reading the goal walks the links present, and reading a weight
    // rejects an index that has no link yet.
    for (int i = 0; ok && i < linkCount; ++i)
        if (QEActor3D* actor = LinkActor(this, i))
            ok = file->printf("\t\taddLink %s\n", actor->GetInternalName()) != 0;
    if (ok && goalData != nullptr)
        ok = file->printf("\t\tgoal %s\n", static_cast<QEActor3D*>(goalData)->GetInternalName()) != 0;
    // %g keeps six significant digits, so a weight of one third is written as 0.333333.
    for (int i = 0; ok && i < linkCount; ++i)
        ok = file->printf("\t\tlinkWeight %ld %g\n", static_cast<long>(i),
                          static_cast<double>(links[i].weight)) != 0;
    return ok && file->printf("\t\t}\n") != 0;
}
