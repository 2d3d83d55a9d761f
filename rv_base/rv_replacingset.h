// RV_ReplacingSet: complete new files that take their names together or not at all. Before the
// first rename each older file is kept under a hidden name beside it (a hard link, else a copy),
// and a journal beside the last name records the set; a failed rename or folder sync puts every
// older file back. Owns the kept files and the journal while it commits; borrows nothing.
//
// Commit: keep each older file -> write and sync the journal -> sync the folders -> rename each
//   temporary in order (the last one is the set's commit point) -> sync the folders -> remove the
//   kept files and the journal. A process killed in between leaves the journal, which Recover reads.
#pragma once

#include <string>
#include <vector>

class RV_ReplacingSet {
public:
    RV_ReplacingSet() = default;
    // Removes the temporaries of a set that was not committed.
    ~RV_ReplacingSet();
    RV_ReplacingSet(const RV_ReplacingSet&) = delete;
    RV_ReplacingSet& operator=(const RV_ReplacingSet&) = delete;

    // temporary: a complete file, flushed to disk, in target's folder. Files take their names in
    // the order added; the last one added is the commit point, whose journal lies beside it.
    void Add(const std::string& temporary, const std::string& target);
    bool IsEmpty() const { return fEntries.empty(); }
    // True when every temporary has its name and every folder is synced. False with errno set and
    // FailedPath naming the file or folder: every older file is then back under its name (a name
    // that had none has none again) and no temporary, kept file or journal is left.
    bool Commit();
    const std::string& FailedPath() const { return fFailedPath; }

    // Finishes what a killed Commit left for target, the commit point of its set: when target had
    // not yet taken its new file every file of the set gets its older one back (their names are
    // added to restored), else the set stands as committed. Either way its kept files, temporaries
    // and journal go. Only journals of this user, naming files beside their targets, are followed.
    static void Recover(const std::string& target, std::vector<std::string>* restored);

private:
    struct Entry {
        std::string temporary, target;
        std::string kept;  // the older file kept beside target; empty when there was none
        unsigned long long device = 0, inode = 0;  // the temporary's, which the target has once renamed
    };
    // Removes the kept files of this set's names that no journal beside its commit point names:
    // those of a save killed before its journal was whole.
    void RemoveOrphanedKeptFiles() const;
    // Keeps every older file; false (nothing kept left) when one cannot be kept.
    bool KeepOlderFiles();
    bool WriteJournal();
    bool SyncFolders();
    // Gives the first renamed entries their older files back and removes everything else made.
    void Undo(size_t renamed);
    void RemoveMade();
    // A journal's entries; false when it is cut short or names files away from their targets.
    static bool ReadJournal(const std::string& text, std::vector<Entry>* entries);
    // Puts the older files back (or lets the new ones stand) as the journal says; true when
    // nothing is left to do.
    static bool FinishJournal(const std::vector<Entry>& entries, bool complete,
                              std::vector<std::string>* restored);

    std::vector<Entry> fEntries;
    std::vector<std::string> fFolders;  // the targets' folders, each once
    std::string fJournal;
    std::string fFailedPath;
};
