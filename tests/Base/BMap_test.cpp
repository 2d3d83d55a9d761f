/*
 * Checks the hash maps keyed by text and by pointer. A map starts without a table, allocates it at
 * the first insertion and frees it again when the last key goes, while the chosen table size
 * survives. Iteration walks the buckets by rising number and takes the newest entry of a bucket
 * first, so the tests pick keys and table sizes whose buckets can be worked out by hand. The
 * string maps also share text by reference count, which is checked through the count itself.
 */
#include "Base/BMapPtrToPtr.h"
#include "Base/BMapPtrToString.h"
#include "Base/BMapStringToPtr.h"
#include "Base/BMapStringToString.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Turns a number into a pointer that serves as a key or a marker; it is never dereferenced.
void* P(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}

std::vector<std::string> KeysInOrder(const BMapStringToPtr& m)
{
    std::vector<std::string> keys;
    __POSITION* pos = m.GetStartPosition();
    // GetNextAssoc moves pos on and sets it to null after the last pair. An empty map starts at
    // null, so the loop body does not run.
    while (pos) {
        BString key;
        void* value = nullptr;
        m.GetNextAssoc(pos, key, value);
        keys.push_back(key.c_str());
    }
    return keys;
}

TEST(BMapHash, TextAndPointerBuckets)
{
    // The text hash multiplies by 33 and adds the next byte as a signed char, in 32-bit unsigned
    // arithmetic. The wrap comes before the modulo: -56 becomes 4,294,967,240, whose remainder by
    // 17 is 13.
    struct TextCase {
        const char* key;
        uint32_t tableSize;
        uint32_t bucket;
    } texts[] = {
        {"ab", 17, 3299 % 17},  // 97 x 33 + 98 = 3,299
        {"ab", 1021, 3299 % 1021},
        {"", 17, 0},
        {"\xC8", 17, static_cast<uint32_t>(-56) % 17},  // a byte of 200 counts as -56
        {"a\xC8", 113, (97u * 33u - 56u) % 113},
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(BMapStringKey::Hash(c.key, c.tableSize), c.bucket) << c.key;
    EXPECT_EQ(BMapStringKey::Hash("ab", 17), 1u);  // 3299 in a table of 17
    // The low four bits of an address are dropped: 4656 >> 4 = 291, which is below 1021 and stays;
    // 291 % 17 is 2.
    EXPECT_EQ(BMapPtrKey::Hash(P(4656), 1021), 291u);
    EXPECT_EQ(BMapPtrKey::Hash(P(4656), 17), 291u % 17u);
}

TEST(BMapStringToPtr, NewMapHasNoTable)
{
    BMapStringToPtr m(10);
    EXPECT_EQ(m.GetHashTableSize(), 17u);
    EXPECT_FALSE(m.HasTable());
    void* v = P(1);
    // A failed lookup leaves v alone and must not allocate the table.
    EXPECT_FALSE(m.Lookup("x", v));
    EXPECT_EQ(v, P(1));
    EXPECT_FALSE(m.HasTable());
    EXPECT_EQ(m.GetStartPosition(), nullptr);
    EXPECT_FALSE(m.RemoveKey("x"));
}

TEST(BMapStringToPtr, InsertLookupAndSameSlot)
{
    BMapStringToPtr m(10);
    m["alpha"] = P(1);
    m["beta"] = P(2);
    // The index operator returns a reference to the stored value, so writing through slot changes
    // the map without a second lookup.
    void*& slot = m["alpha"];
    EXPECT_EQ(&slot, &m["alpha"]);
    EXPECT_EQ(m.GetCount(), 2);
    slot = P(3);
    void* v = nullptr;
    EXPECT_TRUE(m.Lookup("alpha", v));
    EXPECT_EQ(v, P(3));
    EXPECT_FALSE(m.Lookup("Alpha", v));
    const char* stored = nullptr;
    EXPECT_TRUE(m.LookupKey("beta", stored));
    EXPECT_STREQ(stored, "beta");
    EXPECT_FALSE(m.LookupKey("gamma", stored));
    // Indexing an absent key inserts it, which raises the count to 3. Lookup is the way to ask
    // without inserting.
    EXPECT_EQ(m["new"], nullptr);  // inserted with an empty value
    EXPECT_EQ(m.GetCount(), 3);
}

TEST(BMapStringToPtr, RemovingTheLastKeyFreesEverything)
{
    BMapStringToPtr m(10);
    m["only"] = P(7);
    EXPECT_TRUE(m.HasTable());
    EXPECT_TRUE(m.RemoveKey("only"));
    EXPECT_FALSE(m.HasTable());
    EXPECT_EQ(m.GetCount(), 0);
    m["again"] = P(8);
    EXPECT_TRUE(m.HasTable());
    void* v;
    EXPECT_TRUE(m.Lookup("again", v));
    EXPECT_EQ(v, P(8));
}

TEST(BMapStringToPtr, IterationIsByBucketNewestFirst)
{
    BMapStringToPtr m(4);
    // With a single bucket the order depends on insertion alone, newest at the front.
    m.InitHashTable(1, true);  // every key in one bucket
    for (const char* k : {"first", "second", "third"})
        m[k] = P(1);
    EXPECT_EQ(KeysInOrder(m), (std::vector<std::string>{"third", "second", "first"}));

    BMapStringToPtr spread(10);
    // Buckets of 17: "a" 97 % 17 = 12, "b" 98 % 17 = 13, "ab" 1, "r" 114 % 17 = 12.
    for (const char* k : {"a", "b", "ab", "r"})
        spread[k] = P(2);
    // Bucket 1 holds "ab"; bucket 12 gives "r" before the older "a"; "b" in bucket 13 comes last.
    EXPECT_EQ(KeysInOrder(spread), (std::vector<std::string>{"ab", "r", "a", "b"}));
}

TEST(BMapStringToPtr, FreedAssociationsAreReused)
{
    BMapStringToPtr m(2);
    // A round ends with just k4 left. The next round therefore overwrites k4 and inserts k0 to k3
    // afresh, and the count must come back to 1 each time.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i)
            m[BString::Format("k%d", i)] = P(i + 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(m.RemoveKey(BString::Format("k%d", i)));
        EXPECT_EQ(m.GetCount(), 1);
        void* v;
        EXPECT_TRUE(m.Lookup("k4", v));
        EXPECT_EQ(v, P(5));
    }
    m.RemoveAll();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_FALSE(m.HasTable());
    EXPECT_EQ(m.GetHashTableSize(), 17u);
}

TEST(BMapStringToPtr, InitHashTableOnlyWhenEmpty)
{
    BMapStringToPtr m(10);
    // Passing false sets the size but leaves the allocation to the first insertion.
    m.InitHashTable(113, false);
    EXPECT_EQ(m.GetHashTableSize(), 113u);
    EXPECT_FALSE(m.HasTable());
    m["x"] = P(1);
    m.InitHashTable(521, true);  // reported and ignored: the map is not empty
    EXPECT_EQ(m.GetHashTableSize(), 113u);
    // A size of 0 changes nothing either; "x" is still in the map.
    m.InitHashTable(0, true);
    EXPECT_EQ(m.GetHashTableSize(), 113u);
}

TEST(BMapStringToPtr, NullKeyReadsAsEmptyText)
{
    BMapStringToPtr m(10);
    m[nullptr] = P(4);
    void* v;
    EXPECT_TRUE(m.Lookup("", v));
    EXPECT_EQ(v, P(4));
}

TEST(BMapStringToString, LookupLowerCase)
{
    BMapStringToString m(10, 17);
    m["foo"] = "lower";
    m["Bar"] = "mixed";
    BString v;
    // The searched key is lowered, the stored keys are not. "Foo" finds "foo", but "Bar" is looked
    // up as "bar" and misses the stored "Bar", so keys meant for this call have to be stored in
    // lower case.
    EXPECT_TRUE(m.LookupLowerCase("Foo", v));
    EXPECT_EQ(v, "lower");
    EXPECT_FALSE(m.LookupLowerCase("Bar", v));
    EXPECT_TRUE(m.Lookup("Bar", v));
    EXPECT_EQ(v, "mixed");
    const char* stored;
    EXPECT_TRUE(m.LookupKey("foo", stored));
    EXPECT_STREQ(stored, "foo");
}

TEST(BMapStringToString, OwnsReferencesToKeysAndValues)
{
    BString value("shared value");
    {
        BMapStringToString m(10, 17);
        m["k"] = value;
        // One reference belongs to the local variable and one to the map.
        EXPECT_EQ(value.GetStringData()->mRefCount, 2);
        __POSITION* pos = m.GetStartPosition();
        BString key, got;
        m.GetNextAssoc(pos, key, got);
        EXPECT_EQ(key, "k");
        // Equal addresses show that the text is shared, not copied.
        EXPECT_EQ(got.c_str(), value.c_str());
        EXPECT_EQ(pos, nullptr);
        // got holds a reference of its own; without this release the count would be 2 after
        // RemoveKey.
        got.Clear();
        EXPECT_TRUE(m.RemoveKey("k"));
        EXPECT_EQ(value.GetStringData()->mRefCount, 1);
        // Inserted again so that the map's destructor, too, has a reference to give back.
        m["again"] = value;
    }
    EXPECT_EQ(value.GetStringData()->mRefCount, 1);
}

TEST(BMapPtrToPtr, ValuesAndIterationOrder)
{
    BMapPtrToPtr m(10, 17);
    EXPECT_EQ(m.GetValueAt(P(16)), nullptr);
    // Buckets: (address >> 4) % 17.
    m[P(16 * 3)] = P(30);    // bucket 3
    m[P(16 * 20)] = P(200);  // bucket 3, newer
    m[P(16 * 1)] = P(10);    // bucket 1
    EXPECT_EQ(m.GetValueAt(P(16 * 20)), P(200));
    EXPECT_EQ(m.GetValueAt(P(16 * 2)), nullptr);
    std::vector<uintptr_t> keys;
    __POSITION* pos = m.GetStartPosition();
    while (pos) {
        void* k = nullptr;
        void* v = nullptr;
        m.GetNextAssoc(pos, k, v);
        keys.push_back(reinterpret_cast<uintptr_t>(k));
    }
    // Address 16 is in bucket 1; 320 and 48 share bucket 3, where the newer 320 comes first.
    EXPECT_EQ(keys, (std::vector<uintptr_t>{16, 320, 48}));
}

TEST(BMapPtrToString, StoresStrings)
{
    BMapPtrToString m(6, 37);
    // Just the addresses serve as keys, so the integers need no values.
    int a, b;
    m[&a] = "first";
    m[&b] = "second";
    BString v;
    EXPECT_TRUE(m.Lookup(&a, v));
    EXPECT_EQ(v, "first");
    EXPECT_TRUE(m.RemoveKey(&a));
    EXPECT_FALSE(m.Lookup(&a, v));
    EXPECT_EQ(m.GetCount(), 1);
}

TEST(BMap, MisusedConstructionStillWorks)
{
    BMapPtrToPtr m(0, 0);  // both reported; the usual sizes stand in
    m[P(32)] = P(1);
    EXPECT_EQ(m.GetValueAt(P(32)), P(1));
    EXPECT_EQ(m.GetHashTableSize(), 17u);
}

}  // namespace
