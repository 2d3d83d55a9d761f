// RV_ReplacingSet: complete new files that take their names together or not at all. A name that
// is a symbolic link stays one: the file it leads to takes the new file. Before the first rename
// each older file is kept under a hidden name beside it (a hard link, else a copy), which a
// journal beside the last name, written first, records with the set; a failed rename or folder
// sync puts every older file back. Owns the kept files and the journal while it commits; borrows
// nothing.
//
// Commit: give each temporary its older file's owner and attributes (RV_KeepAttributesOf) ->
//   choose the kept names -> write and sync the journal -> keep each older file under its name ->
//   sync the folders -> rename each
//   temporary in order (the last one is the set's commit point) -> sync the folders -> remove the
//   kept files and the journal. A process killed in between leaves the journal, which Recover reads.
#pragma once

#include "rv_base/rv_writeerror.h"

#include <string>
#include <sys/types.h>
#include <vector>

// Every copy of a file goes one road: the bytes are written into a new file beside the name
// (RV_ReplacingFile), flushed, and only then given the name, so that a copy cut short by a kill, a
// power cut or a full disk leaves no part of a file under it.
//
// A copy of the file at from made as the new file to with mode (never over a file that is there,
// EEXIST then); false, nothing left at to and *error the failed call, when it cannot be.
bool RV_CopyToNewFile(const std::string& from, const std::string& to, mode_t mode, RV_WriteError* error);
// The same copy taking to's name whether or not a file has it: an older file there keeps its
// bytes until the copy is whole, then gives way to it, its attributes carried over
// (RV_ReplacingFile::Commit). A link at to leads to the file replaced.
bool RV_CopyOverFile(const std::string& from, const std::string& to, RV_WriteError* error);
// Whether path is a plain file (no link followed) of exactly the bytes of the file at original:
// the sizes first, then the bytes.
bool RV_IsCopyOf(const std::string& path, const std::string& original);

class RV_ReplacingSet {
public:
    RV_ReplacingSet() = default;
    // Removes the temporaries of a set that was not committed.
    ~RV_ReplacingSet();
    RV_ReplacingSet(const RV_ReplacingSet&) = delete;
    RV_ReplacingSet& operator=(const RV_ReplacingSet&) = delete;

    // temporary: a complete file, flushed to disk, in the folder of the file target leads to
    // (RV_ReplacedPath). Files take their names in the order added; the last one added is the
    // commit point, whose journal lies beside it. A target whose links cannot be followed fails
    // the commit with ELOOP, naming it.
    void Add(const std::string& temporary, const std::string& target);
    bool IsEmpty() const { return fEntries.empty(); }
    // True when every temporary has its name and every folder is synced. False with errno set,
    // FailedPath naming the file the failure kept old and FailedCause the journal or folder that
    // failed (empty when the file's own rename did) and Error the call that failed: every older
    // file is then back under its name (a name that had none has none again) and no temporary,
    // kept file or journal is left. A target this process may not write (RV_MayReplace) fails
    // the commit before anything is changed.
    bool Commit();
    const RV_WriteError& Error() const { return fError; }
    const std::string& FailedPath() const { return fFailedPath; }
    const std::string& FailedCause() const { return fFailedCause; }
    // What the last Commit told besides (RV_KeepAttributesOf: a file whose other names keep the
    // older version), for a caller that shows its notices.
    const std::vector<std::string>& Notices() const { return fNotices; }

    // A set a Recover could not finish (its folder cannot be written to): its files are out of
    // step until a later Recover can put the older ones back.
    struct Unfinished {
        std::vector<std::string> newer;  // the files that have the set's new content
        std::vector<std::string> older;  // those as they were before it, the commit point among them
        std::string journal;
    };

    // Finishes what a killed Commit left for target, the commit point of its set: when target had
    // not yet taken its new file every file of the set gets its older one back (their names are
    // added to restored), else the set stands as committed. Either way its kept files, temporaries
    // and journal go. Only journals of this user, naming files beside their targets, are followed.
    // A set whose older files cannot all be put back stays as it is, with its journal, and is
    // added to unfinished.
    static void Recover(const std::string& target, std::vector<std::string>* restored,
                        std::vector<Unfinished>* unfinished = nullptr);

private:
    struct Entry {
        std::string temporary, target;
        std::string kept;  // the older file kept beside target; empty when there was none
        unsigned long long device = 0, inode = 0;  // the temporary's, which the target has once renamed
    };
    // Removes the kept files of this set's names that no journal beside its commit point names:
    // those of a save killed before its journal was whole.
    void RemoveOrphanedKeptFiles() const;
    // Gives each temporary what its target keeps; false when one fails its sync.
    bool KeepAttributes();
    // A free hidden name beside each older file, for its kept copy; false when none is free.
    bool ChooseKeptNames();
    // Keeps every older file under its chosen name; false when one cannot be kept.
    bool KeepOlderFiles();
    bool WriteJournal();
    bool SyncFolders();
    // Gives the first renamed entries their older files back and removes everything else made.
    void Undo(size_t renamed);
    void RemoveMade();
    // A journal's entries; false when it is cut short or names files away from their targets.
    static bool ReadJournal(const std::string& text, std::vector<Entry>* entries);
    // Puts the older files back (or lets the new ones stand) as the journal says; true when
    // nothing is left to do; files left out of step go to unfinished.
    static bool FinishJournal(const std::vector<Entry>& entries, bool complete,
                              std::vector<std::string>* restored, Unfinished* unfinished);
    // Sets the failure's file and cause.
    void Failed(const std::string& path, const std::string& cause);

    std::vector<Entry> fEntries;
    std::vector<std::string> fFolders;  // the targets' folders, each once
    std::string fJournal;
    std::string fFailedPath;
    std::string fFailedCause;
    std::string fUnresolved;  // the first name added whose links cannot be followed
    std::vector<std::string> fNotices;
    RV_WriteError fError;  // the first failed call of the last Commit
};
