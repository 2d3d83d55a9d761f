/*
 * Checks how names are compared and made unique, and the callbacks that are run over an array of
 * actors. In the comparisons the part from the last colon on does not count, while FixSameName
 * raises a number in front of that part and keeps the suffix. The comparison and renaming tests
 * are tables of cases, and one further test repeats FixSameName the way a caller looking for a
 * free name would.
 */
#include "QEngine/QENameUtils.h"

#include "tests/QEngine/SceneFixtures.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

struct MatchCase {
    const char* a;
    const char* b;
    bool equal;
};

TEST(QENameUtils, InternalNamesCompareBeforeTheirLastColon)
{
    // Only the last colon splits a name: a:b:c and a:b:d both compare as a:b, but a:b against
    // a:c:d compares a with a:c. A name that starts with its only colon compares as empty, and a
    // null on either side is no match.
    const MatchCase cases[] = {
        {"hip:1", "hip:2", true},
        {"hip", "hip:3", true},
        {"hip", "hip", true},
        {"hip", "hipx", false},
        {"hip:1", "chest:1", false},
        {"a:b:c", "a:b:d", true},
        {"a:b", "a:c:d", false},
        {"", "", true},
        {":1", "", true},
        {"Hip", "hip", false},
        {nullptr, "x", false},
        {"x", nullptr, false},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(strInternalNameMatch(c.a, c.b), c.equal)
            << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
    }
}

TEST(QENameUtils, ActorMatchesUseInternalAndDisplayNames)
{
    RecordingActor hip1("hip:1", nullptr);
    // The internal and display names differ only in case, so each lookup below can succeed through
    // just one of them.
    hip1.SetName("Hip:1");
    QEActor3D* actor = &hip1;
    char hip[] = "hip:7";
    char display[] = "Hip";
    EXPECT_TRUE(actorInternalNameMatch(actor, hip));
    EXPECT_FALSE(actorInternalNameMatch(actor, display));
    EXPECT_TRUE(actorNameMatch(actor, display));
    EXPECT_FALSE(actorNameMatch(actor, hip));
    EXPECT_FALSE(actorInternalNameMatch(nullptr, hip));
    EXPECT_FALSE(actorInternalNameMatch(actor, nullptr));
}

struct FixCase {
    const char* name;
    const char* other;
    int size;
    const char* expected;
};

TEST(QENameUtils, FixSameNameGivesTheNextNumberedVariant)
{
    // A trailing number is raised and otherwise a 1 is added, after an underscore if the name has
    // one and after a space if not. size includes the terminator: with 6, Box 1:2 is cut to the
    // five characters Box 1, and Abc 10 is too long, so the text gives way and Ab 10 results.
    const FixCase cases[] = {
        {"Box", "Box", 32, "Box 1"},
        {"Box_3", "Box_3", 32, "Box_4"},
        {"Box:2", "Box:2", 32, "Box 1:2"},
        {"Box_3:2", "Box_3:2", 32, "Box_4:2"},
        {"Box 1", "Box 1", 32, "Box 2"},
        {"Hip_9", "Hip_9", 32, "Hip_10"},
        {"Box 099", "Box 099", 32, "Box 100"},
        {"Left Hand", "Left Hand", 32, "Left Hand 1"},
        {"r_hand", "r_hand", 32, "r_hand_1"},
        {"Box_", "Box_", 32, "Box_1"},
        {"a:b", "a:b", 32, "a:b 1"},    // not a number after the colon: part of the name
        {"Box", "Box 1", 32, "Box 2"},  // again while it equals the other
        {"Box", nullptr, 32, "Box 1"},
        {"Box:2", "Box:2", 6, "Box 1"},
        // The cut would take the number off: the text before it is shortened instead.
        {"Abcdef", "Abcdef", 6, "Abc 1"},
        {"Abcde", "Abcde", 6, "Abc 1"},
        {"Abc 9", "Abc 9", 6, "Ab 10"},
        {"Abcd_", "Abcd_", 6, "Abc_1"},
    };
    for (const FixCase& c : cases) {
        char buffer[64] = {};
        std::snprintf(buffer, sizeof buffer, "%s", c.name);
        FixSameName(buffer, c.other, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.name << " size " << c.size;
    }
}

// A scene renames an object until no other holds its name. With names at the 31-character limit
// every numbered variant was cut back to the name itself, and a figure library of a few such
// figures took seconds of renaming before giving up.
TEST(QENameUtils, FixSameNameFindsAFreeNameAtTheLengthLimit)
{
    const std::string longName(31, 'n');
    std::set<std::string> taken = {longName};
    char name[32] = {};
    // Each round starts from the long name again and has to pass all variants taken before it: the
    // first figure needs 1 rename and the fiftieth 50. The limit of 100 only ends the loop if no
    // free name turns up.
    for (int figure = 0; figure < 50; ++figure) {
        std::snprintf(name, sizeof name, "%s", longName.c_str());
        int renames = 0;
        while (taken.count(name) != 0 && renames < 100) {
            char before[32];
            // FixSameName rewrites name in place, so the name to differ from has to be a separate
            // copy.
            std::memcpy(before, name, sizeof before);
            FixSameName(name, before, sizeof name);
            EXPECT_STRNE(name, before);
            ++renames;
        }
        EXPECT_EQ(taken.count(name), 0u) << name;
        EXPECT_LE(std::strlen(name), 31u);
        taken.insert(name);
    }
}

TEST(QENameUtils, FixSameNameIgnoresBadArguments)
{
    FixSameName(nullptr, "x", 32);
    char buffer[8] = "Box";
    FixSameName(buffer, "Box", 0);
    EXPECT_STREQ(buffer, "Box");
    // A size of 1 has room for the terminator alone, hence the empty result, while 0 above leaves
    // the text as it was.
    FixSameName(buffer, "Box", 1);
    EXPECT_STREQ(buffer, "");
}

TEST(QENameUtils, IterationCallbacksKeyAndInterpolate)
{
    CallLog log;
    RecordingActor hip("hip", &log);
    RecordingActor chest("chest", &log);
    BDynamicArray<QEActor3D*> actors;
    actors.Append(&hip);
    actors.Append(&chest);
    actors.BVoidPtrArray::DoForEach(actorAddKey);
    actors.BVoidPtrArray::DoForEach(interpActor);
    // The null calls must add no entry to the log, which holds both keys first and then both
    // interpolations, in array order.
    actorAddKey(nullptr);
    interpActor(nullptr);
    EXPECT_EQ(log, (CallLog{"addkey:hip", "addkey:chest", "interp:hip", "interp:chest"}));
}

}  // namespace
