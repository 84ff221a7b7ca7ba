#pragma once
// J4: the journals of a run's finished files stay until their files are
// durable. Each is marked with how its run ended, and the boot it ended in,
// for recover's words; the run itself then flushes each file system once at
// its end, and removes them. No other start removes a journal on its mark
// alone, which anyone who can write the folder could set: a journal a
// stopped run leaves finished waits for a run on its file, which finishes
// it by its marks (as it is, it is done) and removes it. Where the system
// cannot flush a file system, each file is flushed as it ends. Either way a
// long list settles a group of files at a time, and a file the run meets
// twice is settled before it is opened again.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "format/Journal.h"
#include "journal/Journal.h"
#include "platform/FileSystem.h"

namespace umorvek {

class TFinishedFiles {
public:
    // While LinesLost holds, no journal goes: a file whose line may not
    // have reached the user stays listed.
    TFinishedFiles(platform::TFileSystem& FileSystem, std::string Folder, TOwnJournals& Own,
                   const std::atomic<bool>& LinesLost);

    // A file done, still open and held, with its identity and its name in
    // the current directory.
    struct TDoneFile {
        std::unique_ptr<platform::TFile> File;
        platform::TFileId Id;
        std::string Name;
    };

    void Add(TDoneFile&& File, TFinishingJournal& Journal, TJournalHeader::TEnd End);
    // The files a journal guards, every page of theirs written, at their
    // turn with the current directory theirs, before their lines are said:
    // the journals it settles on the way are those of earlier files, whose
    // lines were said. Each is closed before the journal is marked: should
    // a flush or a close throw (a close may say that written pages were
    // lost), the journal stays unmarked, to finish its files again, and
    // nothing is taken.
    void Add(std::vector<TDoneFile>&& Files, TFinishingJournal& Journal, TJournalHeader::TEnd End);

    // The run meets a file it finished before, by Name in the current
    // directory: that file is made durable and its journal goes first, so
    // the new journal is the only one (J4).
    void Release(const std::string& Name, const platform::TFileId& Id);

    // At the end of the run: every file system is flushed once, then the
    // journals are removed and their removal made durable. False when a
    // flush or a removal failed: then journals stay, and a later run on each
    // of their files finishes it (as it is, it is done) and removes its
    // journal.
    bool EndOfRun();

private:
    // How many finished journals wait for one flush at most.
    static constexpr std::size_t FlushEvery = 64;

    struct TEntry {
        std::string Journal;
        platform::TFileId JournalId;
        std::vector<platform::TFileId> Files;
    };

    // A journal another start settled meanwhile is gone as well as removed.
    void Delete(const TEntry& Entry);
    // A file of Device held open to flush its file system with, while the
    // run has finished files there.
    void HoldDevice(const TDoneFile& Done);
    bool FlushAndRemove();

    platform::TFileSystem& FileSystem;
    const std::string Folder;
    TOwnJournals& Own;
    const std::atomic<bool>& LinesLost;
    std::vector<TEntry> Entries;
    std::map<uint64_t, std::unique_ptr<platform::TFile>> Holders;
    // The boot the run's journals finish in, for recover; empty where the
    // system has none.
    const std::string Boot;
    // Whether a settling before the end of the run failed.
    bool Failed = false;
};

} // namespace umorvek
