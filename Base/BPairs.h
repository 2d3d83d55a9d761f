// BPairs: a set of unordered pairs of integer ids (which objects a collision set tests against
// each other). List a of the table holds, ascending and without repeats, every b with a pair
// (a, b) and a < b. Owns the table and its lists.
#pragma once

#include "Base/BArray.h"

class BPairs : public BArray<BArray<int>> {
public:
    // Room for 8 lists, growth step 256.
    BPairs();
    ~BPairs() override;

    void AddPair(int a, int b);
    bool IsPairExist(int a, int b) const;
    void DelPair(int a, int b);
    // Removes every pair with id as either member: id's own list is emptied (its storage stays)
    // and id leaves the lists of all smaller ids.
    void DelPairsInvolvingId(int id);
    // Empties every list; the table keeps its lists and storage.
    void Clear();
};
