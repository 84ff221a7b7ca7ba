#include "journal/FinishedFiles.h"

#include <algorithm>
#include <utility>

namespace umorvek {

using platform::TIoError;

TFinishedFiles::TFinishedFiles(platform::TFileSystem& FileSystem, std::string Folder, TOwnJournals& Own)
    : FileSystem(FileSystem), Folder(std::move(Folder)), Own(Own),
      Boot(FileSystem.CanFlushFileSystems() ? FileSystem.BootId() : std::string())
{
}

void TFinishedFiles::Add(std::unique_ptr<platform::TFile> File, const platform::TFileId& Id, TFinishingJournal& Journal,
                         TJournalHeader::TEnd End)
{
    std::vector<TDoneFile> Files;
    Files.push_back({std::move(File), Id});
    Add(std::move(Files), Journal, End);
}

void TFinishedFiles::Add(std::vector<TDoneFile>&& Files, TFinishingJournal& Journal, TJournalHeader::TEnd End)
{
    // Should this fail, the journal stays where it is, unmarked.
    if (!FileSystem.CanFlushFileSystems())
        for (TDoneFile& Done : Files)
            Done.File->Flush();
    // Its own searches pass over it from now on, unheld as it is.
    Own.Add(Journal.Name());
    // The mark tells the next start that this boot's flush settles the
    // journal, and recover how the run ended: a journal without it
    // finishes or undoes its files all the same.
    bool Marked = true;
    try {
        Journal.MarkFinished(End, Boot);
    } catch (const TIoError&) {
        Marked = false;
    }
    // Unmarked, it would wait for a run on its files: it is settled now.
    if (!Marked && !Boot.empty()) {
        try {
            for (TDoneFile& Done : Files)
                Done.File->Flush();
            Journal.Remove();
            Own.Remove(Journal.Name());
        } catch (const TIoError&) {
            Failed = true;
        }
        for (TDoneFile& Done : Files)
            platform::BestEffort([&] { Done.File->Close(); });
        return;
    }
    TEntry& Entry = Entries.emplace_back();
    Entry.Journal = Journal.Name();
    Entry.JournalId = Journal.Id();
    for (TDoneFile& Done : Files) {
        Entry.Files.push_back(Done.Id);
        if (FileSystem.CanFlushFileSystems() && !Holders.contains(Done.Id.Device))
            Holders[Done.Id.Device] = std::move(Done.File);
        if (Done.File)
            Done.File->Close();
    }
    // Every file's search for its journal lists the folder: a long list
    // settles a group of journals at a time, so the folder stays short.
    if (Entries.size() >= FlushEvery)
        Failed = !FlushAndRemove() || Failed;
}

void TFinishedFiles::Release(const platform::TFileId& Id)
{
    const auto Entry = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& E) {
        return std::find(E.Files.begin(), E.Files.end(), Id) != E.Files.end();
    });
    if (Entry == Entries.end())
        return;
    if (const auto Holder = Holders.find(Id.Device); Holder != Holders.end()) {
        Holder->second->FlushFileSystem();
        if (Holder->second->Id() == Id) {
            Holder->second->Close();
            Holders.erase(Holder);
        }
    }
    Delete(*Entry);
    Own.Remove(Entry->Journal);
    Entries.erase(Entry);
}

bool TFinishedFiles::EndOfRun()
{
    if (Boot.empty())
        return FlushAndRemove() && !std::exchange(Failed, false);
    // What a close says changes nothing: the journals stay until a flush.
    for (auto& Held : Holders)
        platform::BestEffort([&] { Held.second->Close(); });
    Holders.clear();
    Entries.clear();
    return !std::exchange(Failed, false);
}

void TFinishedFiles::Delete(const TEntry& Entry)
{
    try {
        FileSystem.DeleteFile(Entry.Journal, Entry.JournalId);
    } catch (const TIoError& Error) {
        if (Error.Code() != platform::ioFileNotFound)
            throw;
    }
}

bool TFinishedFiles::FlushAndRemove()
{
    bool Flushed = true;
    for (auto& Held : Holders) {
        Flushed = platform::BestEffort([&] { Held.second->FlushFileSystem(); }) && Flushed;
        // Once flushed, what a close says changes nothing on the disk.
        platform::BestEffort([&] { Held.second->Close(); });
    }
    Holders.clear();
    bool Kept = false;
    for (const TEntry& Entry : Entries) {
        try {
            if (Flushed) {
                Delete(Entry);
                Own.Remove(Entry.Journal);
            } else {
                Kept = true;
            }
        } catch (const TIoError&) {
            Kept = true;
        }
    }
    // Should this fail, a journal that comes back finds its files done.
    if (Flushed && !Entries.empty())
        platform::BestEffort([&] { FileSystem.FlushFolder(Folder); });
    Entries.clear();
    return !Kept;
}

} // namespace umorvek
