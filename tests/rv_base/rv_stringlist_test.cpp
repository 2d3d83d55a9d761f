/*
 * Exercises the string list: growth, insertion, search, replacement, removal, sorting, copying and
 * moving, along with null texts and out-of-range indexes. Make fills a list through Add, and
 * Entries reads it back through operator[] into standard strings, so a test can compare the whole
 * contents in one step. Where storage matters, ListProbe looks behind the public calls at the
 * slots and at the addresses of the stored texts. Within a test the steps often build on the list
 * left by the step before, so their order counts.
 */
#include "rv_base/rv_stringlist.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads the slot count and the slots themselves, to check growth and reuse.
struct ListProbe : RV_StringList {
    int Slots() const { return mCapacity; }
    // Gives the stored string itself, so that its text address can be compared before and after an
    // operation. Unlike operator[], this does not check the index against Count().
    const RV_String& Slot(int i) const { return mStrings[i]; }
};

// The texts are copied out, so a result stays valid when the list changes later. Slots beyond
// Count(), such as those kept by Clear(), do not show up here.
std::vector<std::string> Entries(const RV_StringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i]);
    return out;
}

// Appends in order, duplicates included. Four texts exactly fill the first four slots, so the next
// Add must grow the list.
RV_StringList Make(std::initializer_list<const char*> texts)
{
    RV_StringList list;
    for (const char* t : texts)
        list.Add(t);
    return list;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(RV_StringListTest, GrowsByDoublingAndKeepsOrder)
{
    ListProbe list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Slots(), 4);
    const char* texts[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    // Entry i is the slot count after i + 1 calls. Growth waits until no slot is free: the fourth
    // text still fits in 4, the fifth doubles them to 8, the ninth to 16.
    const int slotsAfter[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        list.Add(texts[i]);
        EXPECT_EQ(list.Slots(), slotsAfter[i]) << "after Add " << i + 1;
    }
    EXPECT_EQ(Entries(list), Texts({"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}));
}

TEST(RV_StringListTest, ClearKeepsTheSlotsForReuse)
{
    ListProbe list;
    for (const char* t : {"a", "b", "c", "d", "e"})
        list.Add(t);
    // Noted before Clear(), because only the address can tell kept storage from a new allocation.
    // The five entries have already grown the list to 8 slots.
    const char* array = list.Slot(0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Slots(), 8);
    list.Add("again");
    EXPECT_EQ(Entries(list), Texts({"again"}));
    EXPECT_EQ(static_cast<const char*>(list.Slot(0)), array);  // same slot, same storage
    EXPECT_EQ(list.Slots(), 8);
}

TEST(RV_StringListTest, InsertAtAPositionOrAppend)
{
    struct Case {
        const char* name;
        int index;
        Texts expected;
    };
    // An index from 0 to 2 names an entry, and the new text goes in front of it. Index 3 equals
    // the count and appends, as does any index outside the list.
    const Case cases[] = {
        {"first", 0, {"new", "a", "b", "c"}},
        {"middle", 2, {"a", "b", "new", "c"}},
        {"last position", 2, {"a", "b", "new", "c"}},
        {"count appends", 3, {"a", "b", "c", "new"}},
        {"negative appends", -1, {"a", "b", "c", "new"}},
        {"far appends", 99, {"a", "b", "c", "new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_StringList list = Make({"a", "b", "c"});
        list.Add("new", c.index);
        EXPECT_EQ(Entries(list), c.expected);
    }

    RV_StringList full = Make({"a", "b", "c", "d"});  // full: insertion must grow first
    full.Add("x", 1);
    EXPECT_EQ(Entries(full), Texts({"a", "x", "b", "c", "d"}));
}

TEST(RV_StringListTest, AddsATextThatLiesInTheList)
{
    RV_StringList list = Make({"alpha", "beta", "gamma", "delta"});
    list.Add(list[2]);  // the list grows while the text lies in one of its entries
    // The source is the entry that the insertion itself shifts up, so its text must survive the
    // move.
    list.Add(list[0], 0);
    // Source and target are the same entry: its old text must not be dropped before it has been
    // read.
    list.ReplaceAt(1, list[1]);
    EXPECT_EQ(Entries(list), Texts({"alpha", "alpha", "beta", "gamma", "delta", "gamma"}));
}

TEST(RV_StringListTest, SearchAndUniqueAdd)
{
    // The two "b" entries show that a search gives the first match, and "B" that case counts.
    RV_StringList list = Make({"b", "B", "a", "b"});
    EXPECT_EQ(list.IndexOf("b"), 0);
    EXPECT_EQ(list.IndexOf("B"), 1);
    EXPECT_EQ(list.IndexOf("absent"), -1);
    EXPECT_EQ(list.IndexOf(""), -1);
    EXPECT_TRUE(list.Contains("a"));
    EXPECT_FALSE(list.Contains("A"));

    list.AddIfUnique("a");
    EXPECT_EQ(list.Count(), 4);
    list.AddIfUnique("A");
    EXPECT_EQ(Entries(list), Texts({"b", "B", "a", "b", "A"}));

    // A null text is stored as an empty entry at index 5, and a search for null finds it like a
    // search for "".
    list.Add(nullptr);
    EXPECT_EQ(list.IndexOf(""), 5);
    EXPECT_EQ(list.IndexOf(nullptr), 5);
}

TEST(RV_StringListTest, ReplaceAndRemove)
{
    RV_StringList list = Make({"a", "b", "c", "d", "e"});
    list.ReplaceAt(1, "B");
    list.ReplaceAt(-1, "x");
    list.ReplaceAt(5, "x");
    EXPECT_EQ(Entries(list), Texts({"a", "B", "c", "d", "e"}));

    list.RemoveAt(0);
    EXPECT_EQ(Entries(list), Texts({"B", "c", "d", "e"}));
    list.RemoveAt(3);
    // Three entries are left by now, so index 3 is out of range and the call changes nothing.
    list.RemoveAt(3);
    list.RemoveAt(-1);
    EXPECT_EQ(Entries(list), Texts({"B", "c", "d"}));

    struct Case {
        const char* name;
        int start;
        int n;
        Texts expected;
    };
    // A range is cut to the entries it covers. Start -1 with 2 covers positions -1 and 0, so only
    // "a" goes; start 3 with 99 covers 3 and 4.
    const Case cases[] = {
        {"middle", 1, 2, {"a", "d", "e"}},
        {"to the end", 3, 2, {"a", "b", "c"}},
        {"past the end", 3, 99, {"a", "b", "c"}},
        {"before the start", -1, 2, {"b", "c", "d", "e"}},
        {"none", 2, 0, {"a", "b", "c", "d", "e"}},
        {"start past end", 5, 1, {"a", "b", "c", "d", "e"}},
        {"all", 0, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_StringList l = Make({"a", "b", "c", "d", "e"});
        l.RemoveRange(c.start, c.n);
        EXPECT_EQ(Entries(l), c.expected);
        l.Add("z");  // the removed slots serve again
        EXPECT_EQ(std::string(l[l.Count() - 1]), "z");
    }
}

TEST(RV_StringListTest, SortIsAscendingByteOrderAndStable)
{
    struct Case {
        const char* name;
        std::vector<const char*> input;
        Texts expected;
    };
    // Bytes compare as unsigned values: "B" (0x42) comes before "a" (0x61), and 0xC3 after "z"
    // (0x7A). Compared as signed, 0xC3 would be negative and come first.
    const Case cases[] = {
        {"case and duplicates", {"b", "B", "a", "a"}, {"B", "a", "a", "b"}},
        {"empty", {}, {}},
        {"one", {"x"}, {"x"}},
        {"prefixes", {"abc", "ab", "", "a"}, {"", "a", "ab", "abc"}},
        {"high bytes last", {"\xC3\xA9", "z", "A"}, {"A", "z", "\xC3\xA9"}},
        {"reversed", {"e", "d", "c", "b", "a"}, {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_StringList list;
        for (const char* t : c.input)
            list.Add(t);
        list.Sort();
        EXPECT_EQ(Entries(list), c.expected);
    }

    // Equal entries keep their order: the slots of the two "a" entries stay in sequence.
    ListProbe list;
    for (const char* t : {"b", "a", "c", "a"})
        list.Add(t);
    // Both texts read "a", so only their addresses show which came first. The check also requires
    // Sort() to move each string with its storage.
    const char* firstA = list.Slot(1);
    const char* secondA = list.Slot(3);
    list.Sort();
    EXPECT_EQ(static_cast<const char*>(list.Slot(0)), firstA);
    EXPECT_EQ(static_cast<const char*>(list.Slot(1)), secondA);
}

TEST(RV_StringListTest, ExpandListKeepsEveryEntry)
{
    ListProbe list;
    for (const char* t : {"a", "b", "c"})
        list.Add(t);
    list.ExpandList(10);
    EXPECT_EQ(list.Slots(), 10);
    EXPECT_EQ(Entries(list), Texts({"a", "b", "c"}));
    list.ExpandList(1);  // never fewer slots than entries
    EXPECT_EQ(list.Slots(), 3);
    EXPECT_EQ(Entries(list), Texts({"a", "b", "c"}));
    // All 3 slots are in use, and doubling starts from the current number, which gives 6.
    list.Add("d");
    EXPECT_EQ(list.Slots(), 6);

    ListProbe empty;
    // Twice zero is still zero, so growth from no slots needs a minimum of its own.
    empty.ExpandList(0);
    empty.Add("x");  // a list without slots gets some again
    EXPECT_EQ(Entries(empty), Texts({"x"}));
}

TEST(RV_StringListTest, OutOfRangeReadsAreEmpty)
{
    RV_StringList list = Make({"a"});
    // EXPECT_STREQ tells a null pointer from "", so a bad index must give a real empty string.
    EXPECT_STREQ(list[-1], "");
    EXPECT_STREQ(list[1], "");
    EXPECT_STREQ(list[0], "a");
}

TEST(RV_StringListTest, CopiesAndMovesAreIndependent)
{
    RV_StringList original = Make({"a", "b", "c", "d", "e"});
    RV_StringList copy(original);
    copy.ReplaceAt(0, "changed");
    EXPECT_EQ(Entries(original), Texts({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(Entries(copy), Texts({"changed", "b", "c", "d", "e"}));

    RV_StringList assigned = Make({"x"});
    assigned = original;
    EXPECT_EQ(Entries(assigned), Entries(original));
    // Assigning a list to itself must not release the entries before they are copied.
    assigned = assigned;
    EXPECT_EQ(Entries(assigned), Entries(original));

    RV_StringList moved(std::move(copy));
    EXPECT_EQ(moved.Count(), 5);
    // A moved-from list is empty but stays usable, which the Add below relies on.
    EXPECT_EQ(copy.Count(), 0);
    copy.Add("reused");
    EXPECT_EQ(Entries(copy), Texts({"reused"}));

    RV_StringList target;
    target = std::move(moved);
    EXPECT_EQ(Entries(target), Texts({"changed", "b", "c", "d", "e"}));
    EXPECT_EQ(moved.Count(), 0);
}
