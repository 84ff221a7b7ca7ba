#include "journal/FinishedFiles.h"

#include <algorithm>
#include <set>
#include <utility>

namespace umorvek {

using platform::TIoError;

TFinishedFiles::TFinishedFiles(platform::TFileSystem& FileSystem, std::string Folder, TOwnJournals& Own,
                               const std::atomic<bool>& LinesLost)
    : FileSystem(FileSystem), Folder(std::move(Folder)), Own(Own), LinesLost(LinesLost),
      Boot(FileSystem.BootId())
{
}

void TFinishedFiles::Add(TDoneFile&& File, TFinishingJournal& Journal, TJournalHeader::TEnd End)
{
    std::vector<TDoneFile> Files;
    Files.push_back(std::move(File));
    Add(std::move(Files), Journal, End);
}

void TFinishedFiles::Add(std::vector<TDoneFile>&& Files, TFinishingJournal& Journal, TJournalHeader::TEnd End)
{
    // Every file's search for its journal lists the folder: a long list
    // settles a group of journals at a time, so the folder stays short.
    // Those of the files before these, whose lines were said.
    if (Entries.size() >= FlushEvery)
        Failed = !FlushAndRemove() || Failed;
    for (TDoneFile& Done : Files) {
        if (!FileSystem.CanFlushFileSystems())
            Done.File->Flush();
        Done.File->Close();
    }
    // Its own searches pass over it from now on, unheld as it is.
    Own.Add(Journal.Name());
    // The mark tells recover how the run ended: a journal without it
    // finishes or undoes its files all the same.
    const bool Marked = platform::BestEffort([&] { Journal.MarkFinished(End, Boot); });
    // Unmarked, it would say the run was still writing: it is settled now.
    if (!Marked) {
        Failed = !platform::BestEffort([&] {
            for (TDoneFile& Done : Files)
                FileSystem.OpenForReading(Done.Name, Done.Id)->Flush();
            Journal.Remove();
            Own.Remove(Journal.Name());
        }) || Failed;
        return;
    }
    TEntry& Entry = Entries.emplace_back();
    Entry.Journal = Journal.Name();
    Entry.JournalId = Journal.Id();
    for (TDoneFile& Done : Files) {
        Entry.Files.push_back(Done.Id);
        HoldDevice(Done);
    }
}

void TFinishedFiles::HoldDevice(const TDoneFile& Done)
{
    if (!FileSystem.CanFlushFileSystems() || Holders.contains(Done.Id.Device))
        return;
    // Without one, the files of the device stay unflushed, and so do their
    // journals (FlushAndRemove).
    platform::BestEffort([&] { Holders[Done.Id.Device] = FileSystem.OpenForReading(Done.Name, Done.Id); });
}

void TFinishedFiles::Release(const std::string& Name, const platform::TFileId& Id)
{
    const auto Entry = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& E) {
        return std::find(E.Files.begin(), E.Files.end(), Id) != E.Files.end();
    });
    if (Entry == Entries.end())
        return;
    if (const auto Holder = Holders.find(Id.Device); Holder != Holders.end()) {
        Holder->second->FlushFileSystem();
        // The file itself is opened again by the run: held, it would be refused.
        if (Holder->second->Id() == Id) {
            Holder->second->Close();
            Holders.erase(Holder);
        }
    } else if (FileSystem.CanFlushFileSystems()) {
        FileSystem.OpenForReading(Name, Id)->FlushFileSystem();
    }
    // Kept, the journal is the file's for the run's own search to find.
    if (!LinesLost)
        Delete(*Entry);
    Own.Remove(Entry->Journal);
    Entries.erase(Entry);
}

bool TFinishedFiles::EndOfRun() { return FlushAndRemove() && !std::exchange(Failed, false); }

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
    if (LinesLost) {
        // What a close says changes nothing: the journals stay.
        for (auto& Held : Holders)
            platform::BestEffort([&] { Held.second->Close(); });
        Holders.clear();
        Entries.clear();
        return true;
    }
    std::set<uint64_t> Flushed;
    for (auto& Held : Holders) {
        if (platform::BestEffort([&] { Held.second->FlushFileSystem(); }))
            Flushed.insert(Held.first);
        // Once flushed, what a close says changes nothing on the disk.
        platform::BestEffort([&] { Held.second->Close(); });
    }
    Holders.clear();
    // Where the system cannot flush a file system, each file was flushed as
    // it ended.
    const auto Durable = [&](const TEntry& Entry) {
        return !FileSystem.CanFlushFileSystems() ||
               std::all_of(Entry.Files.begin(), Entry.Files.end(),
                           [&](const platform::TFileId& File) { return Flushed.contains(File.Device); });
    };
    bool Kept = false;
    bool Removed = false;
    for (const TEntry& Entry : Entries) {
        const bool Gone = Durable(Entry) && platform::BestEffort([&] {
                              Delete(Entry);
                              Own.Remove(Entry.Journal);
                          });
        Removed = Removed || Gone;
        Kept = Kept || !Gone;
    }
    // Should this fail, a journal that comes back finds its files done.
    if (Removed)
        platform::BestEffort([&] { FileSystem.FlushFolder(Folder); });
    Entries.clear();
    return !Kept;
}

} // namespace umorvek
