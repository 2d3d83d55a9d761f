// The scene's animation sets and current set, their "animSets" block in the doc block (writer and
// reader), and the lip-sync settings the scene owns.
#include "QEngine/QEScene.h"

#include "Base/BFile.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEAnimSet.h"
#include "QEngine/QEDocBlockCmds.h"
#include "QEngine/QELipSync.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// Keeps the scene's list of animation sets and its current index, writes the sets as one
// "animSets" block and rebuilds them from such a block through nested parsers. On reading,
// docBlockCmd_animSets starts a parser for the sets, and docBlockCmd_animSet finds or creates each
// one by name and passes it on as the data pointer to which the entry readers add. Entries are
// looked up in the scene by internal name, so the actors must exist before the block is read.
// Indices count from 0, and -1 stands for no set.
const char kQESceneAnimSetsSrc[] = "QEngine/QEScene_AnimSets";

// The rest of the line (blanks trimmed, enclosing quotes removed with unquote), at most size - 1
// characters.
std::string RestOfLine(BFile* file, int size, bool unquote)
{
    std::string text(static_cast<size_t>(size), '\0');
    if (file == nullptr || file->readUntilEOL(&text[0], size, unquote) <= 0)
        return std::string();
    // Cuts off the zero padding. Without this a 5-character line read with size 1024 would stay a
    // string of length 1024, and an empty name would never test as empty.
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace

// ==== the scene's list ===========================================================================

int QEScene::CreateAnimSet(const char* name)
{
    // Names are unique within the scene: a known name returns the index of its set and adds
    // nothing, so two blocks with the same name fill one set.
    const int existing = GetAnimSetIndexByName(name);
    if (existing >= 0)
        return existing;
    QEAnimSet* set = new (std::nothrow) QEAnimSet(this);
    if (set == nullptr)
        return -1;
    set->SetName(name);
    try {
        // The list holds plain pointers, so until push_back succeeds the new set belongs to this
        // function and must be deleted here on failure.
        mAnimSets.push_back(set);
    } catch (const std::bad_alloc&) {
        delete set;
        return -1;
    }
    mFlags |= kSceneAnimSetsChanged;
    return static_cast<int>(mAnimSets.size()) - 1;
}

// The scene owns its sets, so the object is deleted along with its entry. An index out of range
// changes nothing, not even the changed flag.
void QEScene::DeleteAnimSet(int index)
{
    if (index < 0 || index >= NumAnimSets())
        return;
    delete mAnimSets[static_cast<size_t>(index)];
    mAnimSets.erase(mAnimSets.begin() + index);
    // Gives memory back once less than half is used: with a capacity of 8 this happens when 3 sets
    // are left.
    if (mAnimSets.size() < mAnimSets.capacity() / 2)
        mAnimSets.shrink_to_fit();
    // Keeps the current index inside the list: with 3 sets and the last one current, deleting it
    // moves 2 to 1, and deleting the only set leaves -1.
    if (mCurAnimSet >= NumAnimSets())
        mCurAnimSet = NumAnimSets() - 1;
    mFlags |= kSceneAnimSetsChanged;
}

// Compares at most kNameSize - 1 characters, so longer names that differ only after that count as
// the same. Null is looked up as an empty name, and the first match wins.
int QEScene::GetAnimSetIndexByName(const char* name) const
{
    const char* wanted = name != nullptr ? name : "";
    for (size_t i = 0; i < mAnimSets.size(); ++i)
        if (std::strncmp(mAnimSets[i]->GetName(), wanted, QEAnimSet::kNameSize - 1) == 0)
            return static_cast<int>(i);
    return -1;
}

// An index out of range leaves the current set as it is, while an empty list forces -1. The scene
// is marked as changed in both cases.
void QEScene::SetCurAnimSetByIndex(int index)
{
    if (mAnimSets.empty())
        mCurAnimSet = -1;
    else if (index >= 0 && index < NumAnimSets())
        mCurAnimSet = index;
    mFlags |= kSceneAnimSetsChanged;
}

bool QEScene::SetCurAnimSetByName(const char* name)
{
    const int index = GetAnimSetIndexByName(name);
    if (index < 0)
        return false;
    SetCurAnimSetByIndex(index);
    return true;
}

QEAnimSet* QEScene::CurAnimSet() const
{
    return GetAnimSet(mCurAnimSet);
}

QEAnimSet* QEScene::GetAnimSet(int index) const
{
    // The range check lets callers pass on a failed result directly: -1 from CreateAnimSet or from
    // mCurAnimSet becomes null.
    return index >= 0 && index < NumAnimSets() ? mAnimSets[static_cast<size_t>(index)] : nullptr;
}

// Without sets no block is written and the result is 0. Otherwise the first nonzero result of a
// set ends the loop and is returned, and the closing brace is still written so that the braces of
// this block balance.
int QEScene::WriteAnimSets(BFile* file)
{
    if (file == nullptr || mAnimSets.empty())
        return 0;
    file->printf("\n\tanimSets\n\t\t{\n");
    int result = 0;
    for (QEAnimSet* set : mAnimSets)
        if ((result = set->WriteAnimSet(file)) != 0)
            break;
    file->printf("\t\t}\n");
    return result;
}

// Takes ownership of the settings and deletes the former ones. Passing the pointer already held
// must return early, or the scene would keep a deleted object.
void QEScene::SetLipSync(QELipSync* settings)
{
    if (settings == mLipSync)
        return;
    delete mLipSync;
    mLipSync = settings;
}

// Frees the lip-sync settings as well as the sets. Index and pointer are reset, so a second call
// finds nothing left to delete.
void QEScene::FreeAnimSets()
{
    for (QEAnimSet* set : mAnimSets)
        delete set;
    mAnimSets.clear();
    mCurAnimSet = -1;
    delete mLipSync;
    mLipSync = nullptr;
}

// ==== the block's reader =========================================================================

long docBlockCmd_animSets(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (file == nullptr || scene == nullptr)
        return 0;
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(scene);
    sub.AddCommand("animSet", docBlockCmd_animSet, 0);
    sub.ParseAsciiStream(file);
    // Makes the first set of the scene's list current after reading; with no sets this gives -1.
    scene->SetCurAnimSetByIndex(0);
    return 0;
}

long docBlockCmd_animSet(BFile* file, QEParser* parser, char*, char*, void*)
{
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    if (file == nullptr || scene == nullptr)
        return 0;
    // Cut to the length that GetAnimSetIndexByName compares. Blocks without a name all get the
    // same substitute below and so end up in one set.
    std::string name = RestOfLine(file, 1024, true).substr(0, QEAnimSet::kNameSize - 1);
    if (name.empty())
        name = "animSetWithNoName";
    QEAnimSet* set = scene->GetAnimSet(scene->CreateAnimSet(name.c_str()));
    QEParser sub;
    sub.SetOuter(parser);
    sub.SetScene(scene);
    sub.SetData(set);
    if (set != nullptr) {
        sub.AddCommand("actor", docBlockCmd_animSetEntryActor, 0);
        sub.AddCommand("parm", docBlockCmd_animSetEntryParm, 0);
        sub.AddCommand("attrib", docBlockCmd_animSetAttrib, 0);
    }
    // Without a set (out of memory) the block is still read through, its lines dropped.
    sub.ParseAsciiStream(file);
    return 0;
}

long docBlockCmd_animSetAttrib(BFile* file, QEParser*, char*, char*, void* data)
{
    QEAnimSet* set = static_cast<QEAnimSet*>(data);
    if (file == nullptr || set == nullptr)
        return 0;
    // Two reads in file order, the name before the value; swapping them would swap the pair.
    const std::string name = RestOfLine(file, 1024, false);
    const std::string value = RestOfLine(file, 1024, false);
    set->AddAttribute(name.c_str(), value.c_str());
    return 0;
}

long docBlockCmd_animSetEntryActor(BFile* file, QEParser* parser, char*, char*, void* data)
{
    QEAnimSet* set = static_cast<QEAnimSet*>(data);
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    long first = 0, last = 0;
    if (file == nullptr || set == nullptr || scene == nullptr || !file->getlong(&first) ||
        !file->getlong(&last))
        return 0;
    const std::string actorName = RestOfLine(file, 256, false);
    // An actor that the scene does not have drops its entry without a message, and reading goes
    // on.
    if (QEActor3D* actor = scene->GetActorByInternalName(actorName.c_str()))
        set->AddObjectRange(actor, static_cast<int>(first), static_cast<int>(last));
    return 0;
}

long docBlockCmd_animSetEntryParm(BFile* file, QEParser* parser, char*, char*, void* data)
{
    QEAnimSet* set = static_cast<QEAnimSet*>(data);
    QEScene* scene = parser != nullptr ? parser->GetScene() : nullptr;
    long first = 0, last = 0;
    if (file == nullptr || set == nullptr || scene == nullptr || !file->getlong(&first) ||
        !file->getlong(&last))
        return 0;
    const std::string actorName = RestOfLine(file, 256, false);
    // Both names are read before either is looked up, so an entry with an unknown actor is still
    // consumed in full.
    const std::string channelName = RestOfLine(file, 256, false);
    QEActor3D* actor = scene->GetActorByInternalName(actorName.c_str());
    PB_ASSERT(actor != nullptr, kQESceneAnimSetsSrc);
    if (actor == nullptr)
        return 0;
    if (QEParm* channel = actor->FindParmByInternalName(channelName.c_str()))
        set->AddObjectRange(channel, static_cast<int>(first), static_cast<int>(last));
    return 0;
}
