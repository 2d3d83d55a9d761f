// Animation sets: entry ranges, attributes, binding to objects by name, the scene's list and
// current set, and the "animSets" block of the doc block (writer and reader, damaged input).
#include "QEngine/QEAnimSet.h"

#include "QEngine/QEDocBlockCmds.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/KorvuSdk/AssertCounter.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A scene whose actor "chest" has three visible, plain channels and one hidden and one meta
// channel that sets leave out.
struct AnimSetScene : ::testing::Test {
    AnimSetScene()
    {
        a = s.Channel("a");
        b = s.Channel("b");
        c = s.Channel("c");
        hidden = s.Channel("hidden");
        hidden->SetHidden(1);
        meta = s.Channel("meta");
        meta->mFlags |= kParmMeta;
    }
    // Doc-block text through the doc block's reader.
    void ReadDoc(const std::string& body)
    {
        QEParser parser;
        parser.SetScene(&s.scene);
        parser.AddCommand("doc", tovelDocCmd_docBlock, 0);
        MemoryFile file("{\ndoc\n\t{\n" + body + "\n\t}\n}\n");
        parser.ParseAsciiStream(&file);
    }
    static std::string Written(QEAnimSet& set)
    {
        MemoryOutFile out;
        EXPECT_EQ(set.WriteAnimSet(&out), 0);
        return out.text;
    }
    static std::vector<std::pair<int, int>> Ranges(const QEAnimSet& set)
    {
        std::vector<std::pair<int, int>> ranges;
        for (int n = 1; n <= set.NumEntries(); ++n)
            ranges.emplace_back(set.NthEntry(n)->mFirstFrame, set.NthEntry(n)->mLastFrame);
        return ranges;
    }

    LayerScene s;
    QEParm *a, *b, *c, *hidden, *meta;
};

size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST_F(AnimSetScene, RangesWidenShrinkAndEmptyAsATable)
{
    struct Case {
        const char* what;
        int first, last;  // the entry's range before
        bool add;         // IncludeRange, else RemoveRange
        int from, to;
        int result;  // of RemoveRange
        int wantFirst, wantLast;
    };
    const Case cases[] = {
        {"adding 10-20 to 0-5", 0, 5, true, 10, 20, 0, 0, 20},
        {"adding 3-4 to 0-20", 0, 20, true, 3, 4, 0, 0, 20},
        {"removing 0-7 from 5-10", 5, 10, false, 0, 7, 0, 8, 10},
        {"removing 5-20 from 0-10", 0, 10, false, 5, 20, 0, 0, 4},
        {"removing 3-4 from 0-10 (inside: no split)", 0, 10, false, 3, 4, 0, 0, 10},
        {"removing 20-30 from 0-10 (apart)", 0, 10, false, 20, 30, 0, 0, 10},
        {"removing 0-10 from 0-10", 0, 10, false, 0, 10, -1, -1, -1},
    };
    for (const Case& k : cases) {
        QEAnimSetEntry entry;
        entry.mFirstFrame = k.first;
        entry.mLastFrame = k.last;
        if (k.add)
            entry.IncludeRange(k.from, k.to);
        else
            EXPECT_EQ(entry.RemoveRange(k.from, k.to), k.result) << k.what;
        EXPECT_EQ(entry.mFirstFrame, k.wantFirst) << k.what;
        EXPECT_EQ(entry.mLastFrame, k.wantLast) << k.what;
    }

    // Through the set: the emptied entry is destroyed, the others stay.
    QEAnimSet set(&s.scene);
    set.AddObjectRange(a, 0, 10);
    set.AddObjectRange(b, 0, 10);
    EXPECT_EQ(set.RemoveObjectRange(a, 0, 10), 0);
    ASSERT_EQ(set.NumEntries(), 1);
    EXPECT_EQ(set.NthEntry(1)->mObject, b);
    set.RemoveObjectRange(c, 0, 10);  // no entry: nothing
    EXPECT_EQ(set.NumEntries(), 1);
    // An actor removes from each of its channels' entries.
    set.AddObjectRange(s.actor, 0, 10);
    EXPECT_EQ(set.NumEntries(), 3);
    set.RemoveObjectRange(s.actor, 5, 20);
    EXPECT_EQ(Ranges(set), (std::vector<std::pair<int, int>>{{0, 4}, {0, 4}, {0, 4}}));
    EXPECT_TRUE(set.IncludesObjectFrame(s.actor, 4));
    EXPECT_FALSE(set.IncludesObjectFrame(s.actor, 5));
    EXPECT_FALSE(set.IncludesObjectFrame(hidden, 2));
    set.RemoveObjectRange(s.actor, 0, 4);
    EXPECT_EQ(set.NumEntries(), 0);
}

TEST_F(AnimSetScene, FrameRangeAndUnifiedRanges)
{
    QEAnimSet set(&s.scene);
    int first = 7, last = 7;
    EXPECT_EQ(set.GetFrameRange(&first, &last), -1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    set.AddSingleObjectRange(a, 5, 8);
    set.AddSingleObjectRange(b, 2, 6);
    EXPECT_EQ(set.GetFrameRange(&first, &last), 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 8);
    EXPECT_TRUE(set.IncludesFrame(7));
    EXPECT_FALSE(set.IncludesFrame(9));
    EXPECT_TRUE(set.IncludesObjectFrame(a, 7));
    EXPECT_FALSE(set.IncludesObjectFrame(b, 7));
    set.UnifyRanges();
    EXPECT_EQ(Ranges(set), (std::vector<std::pair<int, int>>{{2, 8}, {2, 8}}));
    set.SetFirstFrame(3);
    set.SetLastFrame(4);
    EXPECT_EQ(Ranges(set), (std::vector<std::pair<int, int>>{{3, 4}, {3, 4}}));
}

TEST_F(AnimSetScene, AttributesAndTheWrittenBlockOfANewSet)
{
    QEAnimSet set(&s.scene);
    set.SetName("A");
    EXPECT_EQ(Written(set), "\t\tanimSet A\n\t\t\t{\n\t\t\tattrib Clamp\n\t\t\t\t0\n\t\t\t}\n");
    EXPECT_EQ(set.AddAttribute("Clamp", "1"), 1);
    EXPECT_EQ(set.AddAttribute("Speed", "fast"), 2);
    EXPECT_EQ(set.AddAttribute("clamp", "2"), 3);  // names are case-sensitive
    char value[64] = {};
    EXPECT_TRUE(set.GetAttribute("Clamp", value));
    EXPECT_STREQ(value, "1");
    EXPECT_FALSE(set.GetAttribute("Missing", value));
    EXPECT_FALSE(set.GetAttribute(nullptr, value));
    EXPECT_FALSE(set.GetAttribute("Clamp", nullptr));
    EXPECT_STREQ(set.NthAttribute(2)->name.CStr(), "Speed");

    // Indexes out of range tell the hook and change nothing.
    const unsigned long checks = FailedInternalChecks();
    EXPECT_EQ(set.NthAttribute(0), nullptr);
    EXPECT_EQ(set.NthAttribute(4), nullptr);
    EXPECT_EQ(set.NthEntry(1), nullptr);
    set.DeleteEntry(0);
    EXPECT_EQ(FailedInternalChecks(), checks + 4);
    EXPECT_FALSE(set.DelAttribute(3));
    EXPECT_FALSE(set.DelAttribute(-1));
    EXPECT_TRUE(set.DelAttribute(0));
    EXPECT_EQ(set.NumAttributes(), 2);
    EXPECT_STREQ(set.NthAttribute(1)->name.CStr(), "Speed");

    // Name length: at most 127 characters.
    set.SetName(std::string(200, 'n').c_str());
    EXPECT_EQ(std::string(set.GetName()), std::string(127, 'n'));
}

TEST_F(AnimSetScene, EntriesForgetDeletedChannelsAndBindAgainByName)
{
    QEAnimSet set(&s.scene);
    set.SetName("S");
    set.AddObjectRange(s.actor, 0, 30);
    ASSERT_EQ(set.NumEntries(), 3);  // hidden and meta channels left out
    EXPECT_STREQ(set.NthEntry(2)->mObjectName, "b");
    EXPECT_STREQ(set.NthEntry(2)->mOwnerName, "chest");
    const std::string before = Written(set);
    EXPECT_EQ(Count(before, "\t\t\tparm 0 30 chest\n\t\t\t\t\t"), 3u) << before;

    // A copy depends on the same objects.
    QEAnimSet copy(set);
    s.actor->DeleteParm(b);
    EXPECT_EQ(set.NthEntry(2)->mObject, nullptr);
    EXPECT_EQ(copy.NthEntry(2)->mObject, nullptr);
    EXPECT_STREQ(set.NthEntry(2)->mObjectName, "b");  // names kept
    const std::string without = Written(set);
    EXPECT_EQ(Count(without, "\t\t\tparm"), 2u);
    EXPECT_EQ(without.find("\t\t\t\t\tb\n"), std::string::npos);

    // An equally named channel is bound by the look-up, and written again.
    QEParm* again = s.Channel("b");
    EXPECT_EQ(set.FindObjectIndex(again), 1);
    EXPECT_EQ(set.NthEntry(2)->mObject, again);
    EXPECT_EQ(Written(set), before);
    // The actor finds its channels' entries.
    EXPECT_EQ(set.FindObjectIndex(s.actor), 0);
    EXPECT_EQ(set.FindObjectIndex(nullptr), -1);
    EXPECT_EQ(set.FindObjectIndex(hidden), -1);

    // Copies take name, entries and attributes; assignment to itself keeps everything.
    set.AddAttribute("Clamp", "1");
    copy = set;
    copy = copy;
    EXPECT_EQ(Written(copy), Written(set));
}

TEST_F(AnimSetScene, TheScenesListAndCurrentSet)
{
    QEScene& scene = s.scene;
    scene.mFlags = 0;
    EXPECT_EQ(scene.CurAnimSet(), nullptr);
    EXPECT_EQ(scene.CreateAnimSet("one"), 0);
    EXPECT_NE(scene.mFlags & kSceneAnimSetsChanged, 0u);
    EXPECT_EQ(scene.CreateAnimSet("two"), 1);
    EXPECT_EQ(scene.CreateAnimSet("one"), 0);
    EXPECT_EQ(scene.NumAnimSets(), 2);
    EXPECT_EQ(scene.GetAnimSetIndexByName("two"), 1);
    EXPECT_EQ(scene.GetAnimSetIndexByName("Two"), -1);
    EXPECT_EQ(scene.CurAnimSet(), nullptr);  // creating selects nothing
    scene.mFlags = 0;
    EXPECT_TRUE(scene.SetCurAnimSetByName("two"));
    EXPECT_NE(scene.mFlags & kSceneAnimSetsChanged, 0u);
    EXPECT_STREQ(scene.CurAnimSet()->GetName(), "two");
    EXPECT_FALSE(scene.SetCurAnimSetByName("three"));
    scene.SetCurAnimSetByIndex(5);  // not below the count: unchanged
    EXPECT_STREQ(scene.CurAnimSet()->GetName(), "two");
    scene.mFlags = 0;
    scene.DeleteAnimSet(1);
    EXPECT_NE(scene.mFlags & kSceneAnimSetsChanged, 0u);
    EXPECT_STREQ(scene.CurAnimSet()->GetName(), "one");  // kept within the list
    scene.DeleteAnimSet(7);
    scene.DeleteAnimSet(-1);
    EXPECT_EQ(scene.NumAnimSets(), 1);
    scene.DeleteAnimSet(0);
    EXPECT_EQ(scene.CurAnimSet(), nullptr);
    scene.SetCurAnimSetByIndex(0);
    EXPECT_EQ(scene.CurAnimSet(), nullptr);

    // No sets: no block; sets: the block holds each set.
    MemoryOutFile none;
    EXPECT_EQ(scene.WriteAnimSets(&none), 0);
    EXPECT_EQ(none.text, "");
    MemoryOutFile doc;
    scene.WriteDocBlock(&doc);
    EXPECT_EQ(doc.text.find("animSets"), std::string::npos);
    scene.CreateAnimSet("A");
    scene.CreateAnimSet("B");
    MemoryOutFile two;
    scene.WriteAnimSets(&two);
    EXPECT_EQ(two.text,
              "\n\tanimSets\n\t\t{\n\t\tanimSet A\n\t\t\t{\n\t\t\tattrib Clamp\n\t\t\t\t0\n\t\t\t}\n"
              "\t\tanimSet B\n\t\t\t{\n\t\t\tattrib Clamp\n\t\t\t\t0\n\t\t\t}\n\t\t}\n");
}

TEST_F(AnimSetScene, TheDocBlockReadsSetsAndWritesThemBack)
{
    ReadDoc(
        "\tanimSets\n\t\t{\n"
        "\t\tanimSet \"Walk cycle\"\n\t\t\t{\n\t\t\tattrib Clamp\n\t\t\t\t1\n"
        "\t\t\tactor 0 30 chest\n\t\t\t}\n"
        "\t\tanimSet\n\t\t\t{\n\t\t\tparm 4 9 chest\n\t\t\t\t\tb\n\t\t\t}\n"
        "\t\tanimSet Walk cycle\n\t\t\t{\n\t\t\tattrib Note\n\t\t\t\tsecond block\n"
        "\t\t\tparm 40 50 chest\n\t\t\t\t\ta\n\t\t\t}\n"
        "\t\t}\n");
    QEScene& scene = s.scene;
    ASSERT_EQ(scene.NumAnimSets(), 2);
    EXPECT_EQ(scene.CurAnimSet(), scene.GetAnimSet(0));
    QEAnimSet* walk = scene.GetAnimSet(0);
    EXPECT_STREQ(walk->GetName(), "Walk cycle");
    // The actor line made three entries; the second block widened a's.
    EXPECT_EQ(Ranges(*walk), (std::vector<std::pair<int, int>>{{0, 50}, {0, 30}, {0, 30}}));
    char value[1024];
    ASSERT_TRUE(walk->GetAttribute("Note", value));
    EXPECT_STREQ(value, "second block");
    ASSERT_TRUE(walk->GetAttribute("Clamp", value));
    EXPECT_STREQ(value, "1");
    QEAnimSet* unnamed = scene.GetAnimSet(1);
    EXPECT_STREQ(unnamed->GetName(), "animSetWithNoName");
    ASSERT_EQ(unnamed->NumEntries(), 1);
    EXPECT_EQ(unnamed->NthEntry(1)->mObject, b);

    MemoryOutFile first;
    scene.WriteAnimSets(&first);
    EXPECT_EQ(first.text.find("actor"), std::string::npos);
    EXPECT_EQ(Count(first.text, "\t\t\tparm "), 4u) << first.text;
    EXPECT_NE(first.text.find("\t\t\tparm 0 30 chest\n\t\t\t\t\tc\n"), std::string::npos) << first.text;

    // Written, read into a fresh scene with the same actor, written again: the same text.
    LayerScene other;
    for (const char* name : {"a", "b", "c"})
        other.Channel(name);
    {
        QEParser parser;
        parser.SetScene(&other.scene);
        parser.AddCommand("doc", tovelDocCmd_docBlock, 0);
        MemoryFile file("{\ndoc\n\t{" + first.text + "\t}\n}\n");
        parser.ParseAsciiStream(&file);
    }
    MemoryOutFile second;
    other.scene.WriteAnimSets(&second);
    EXPECT_EQ(second.text, first.text);
}

TEST_F(AnimSetScene, DamagedBlocksAreReadThroughWithoutHarm)
{
    const unsigned long checks = FailedInternalChecks();
    ReadDoc(
        "\tanimSets\n\t\t{\n"
        "\t\tanimSet Kept\n\t\t\t{\n"
        "\t\t\tactor 0 30 nobody\n"               // unknown actor: skipped
        "\t\t\tparm 1 2 nobody\n\t\t\t\t\ta\n"    // unknown actor: told to the hook, skipped
        "\t\t\tparm 1 2 chest\n\t\t\t\t\tnone\n"  // unknown channel: skipped
        "\t\t\tactor x y chest\n"                 // no integers
        "\t\t\tparm 3 4 chest\n\t\t\t\t\tc\n"     // still read after the damage
        "\t\t\t}\n"
        "\t\tanimSet " +
        std::string(300, 'L') +
        "\n\t\t\t{\n\t\t\t}\n"
        // A bare "attrib" takes the next line (here the closing braces) as its value; the file
        // then ends inside the block.
        "\t\tanimSet Open\n\t\t\t{\n\t\t\tparm 5\n\t\t\tattrib\n");
    EXPECT_GT(FailedInternalChecks(), checks);
    QEScene& scene = s.scene;
    ASSERT_EQ(scene.NumAnimSets(), 3);
    QEAnimSet* kept = scene.GetAnimSet(0);
    EXPECT_STREQ(kept->GetName(), "Kept");
    EXPECT_EQ(Ranges(*kept), (std::vector<std::pair<int, int>>{{3, 4}}));
    EXPECT_EQ(kept->NthEntry(1)->mObject, c);
    EXPECT_EQ(scene.GetAnimSet(2)->NumEntries(), 0);
    EXPECT_EQ(std::string(scene.GetAnimSet(1)->GetName()), std::string(127, 'L'));

    // A document without the block leaves the sets and the current one alone.
    scene.SetCurAnimSetByIndex(1);
    ReadDoc("\tscreenPlace 3 4\n");
    EXPECT_EQ(scene.CurAnimSet(), scene.GetAnimSet(1));
    EXPECT_EQ(scene.NumAnimSets(), 3);
}
