#include "operations/CryptFile.h"

#include <cstring>
#include <utility>

namespace umorvek {

using platform::TIoError;

namespace {

const char* const EncryptFailedLine = "Fatal Error #54: Disk entered Joda Master meditation coma... can't encrypt!";

// A file the run cannot take on, with the line that says why.
struct TRefused {
    std::string Line;
};

// The journal an earlier run left for the file, checked, with its key; or
// none. Throws TRefused.
void FindJournal(TCryptRun& Crypt, const TFileContext& File, const platform::TFoundFile& Found, int64_t Size,
                 const std::string& Path, TFileJournal& Kept)
{
    const TRunSettings& State = File.Settings;
    const std::string& Name = Found.Name;
    try {
        Kept.Journal = TJournal::Find(*State.FileSystem, State.JournalFolder, Found.Id, Size, Path,
                                      State.JournalKeyIterations, &Crypt.Own);
    } catch (const TIoError&) {
        throw TRefused{"morvek: can't read the journals in " + State.JournalFolder + " for " + Name + "; nothing changed"};
    } catch (const TJournalDamaged& Damaged) {
        throw TRefused{"morvek: the journal " + Damaged.Journal + " of " + Name + " is damaged (" + Damaged.Why +
                       "); nothing changed"};
    }
    if (Kept.Journal) {
        const TJournalHeader& Header = Kept.Journal->Header();
        Kept.Key = &Kept.OwnKey.emplace(File.Password, Header.Salt, Header.Iterations);
        if (!Kept.Key->Opens(Header))
            throw TRefused{"morvek: " + Name + " was stopped in the middle under another password; nothing changed"};
        try {
            Kept.Journal->Vouch(*Kept.Key);
        } catch (const TJournalDamaged& Damaged) {
            throw TRefused{"morvek: the journal " + Damaged.Journal + " of " + Name + " is damaged (" + Damaged.Why +
                           "); nothing changed"};
        }
    }
}

// A new journal for a fresh run on the file. Throws TRefused.
void StartJournal(TCryptRun& Crypt, const TFileContext& File, const platform::TFoundFile& Found, int64_t Size,
                  const std::string& Path, TFileJournal& Kept)
{
    const TRunSettings& State = File.Settings;
    if (!JournalHoldsPath(Path))
        throw TRefused{"morvek: can't keep a journal for " + Found.Name + ": its full path is longer than " +
                       std::to_string(journal_format::MaxPathLength) + " bytes; nothing changed"};
    Kept.Key = &Crypt.Key.For(File.Password, State.JournalKeyIterations);
    TJournalHeader Header;
    Header.Direction = Crypt.Direction;
    Header.File = Found.Id;
    Header.Size = Size;
    Header.Path = Path;
    Header.Iterations = Kept.Key->Iterations();
    std::memcpy(Header.Salt, Kept.Key->Salt(), JournalSaltSize);
    Kept.Key->Check(Header.Check);
    try {
        Kept.Journal = TJournal::Create(*State.FileSystem, State.JournalFolder, Header, *Kept.Key);
    } catch (const TIoError&) {
        throw TRefused{CantKeepJournalLine(Found.Name, State.JournalFolder)};
    }
    Kept.Fresh = true;
}

// Brings the file to the state the run wants, or, with a journal an earlier
// run left, finishes or undoes that run; a fresh run that fails half way
// puts the file back first, durably, and only then lets its journal go.
// Its context takes the progress. Returns how the file ended.
TJournalHeader::TEnd TransformWithRollback(TCryptRun& Crypt, TFileContext& Context, const platform::TFoundFile& Found,
                                           TFileWork& Work)
{
    TFileJournal& Kept = Work.Kept;
    platform::TFile& File = *Work.File;
    const TDirection RunDirection = Kept.Journal ? Kept.Journal->Header().Direction : Crypt.Direction;
    const TPageWorkPorts Ports = PortsOf(Context);
    TRegionTransform Transform(Ports, File, Work.Size, Work.Cipher.Context, RunDirection, Kept.Journal.get(),
                               Kept.Key);
    const bool Forward = RunDirection == Crypt.Direction;
    try {
        // Only a journal can put a file back.
        const std::atomic<bool>* const PutBack = Kept.Journal ? &Context.Control.PutBackRequested : nullptr;
        if (Forward)
            Transform.BringTo(Transform.AllRegions(), TPageState::Transformed, PutBack);
        else
            Transform.BringTo(Kept.Journal->Regions(), TPageState::Original, PutBack);
        // Another file at its name now is no success to report.
        if (!StillTheOneFound(Context.Settings, File, Work.Size, Found))
            throw TIoError(platform::ioSharingViolation);
    } catch (const TIoError&) {
        // Only when putting it back fails too does the journal stay, so the
        // file can still be finished or undone.
        if (Kept.Fresh) {
            try {
                Transform.BringTo(Kept.Journal->Regions(), TPageState::Original);
                File.Flush();
                Kept.Journal->Remove();
            } catch (const TIoError&) {
            } catch (const TJournalMismatch&) {
            }
        }
        throw;
    } catch (const TPutBackRequested&) {
        // Back to the state before the run its journal records, durably, and
        // only then the journal goes; a failure here leaves the journal.
        Transform.BringTo(Kept.Journal->Regions(), TPageState::Original);
        File.Flush();
        Kept.Journal->Remove();
        throw;
    }
    return Forward ? TJournalHeader::TEnd::Transformed : TJournalHeader::TEnd::PutBack;
}

// The file's journal: the one an earlier run left for it, taken up at the
// file's turn once every page it records is checked, or a new one. An empty
// file has nothing a stop could leave half done, and gets none. False when
// the run stopped before the earlier run's journal could be taken up.
// Throws TRefused, TJournalMismatch and TIoError.
bool KeepJournal(TCryptRun& Crypt, TFileContext& Context, const platform::TFoundFile& Found, TFileWork& Work)
{
    const TRunSettings& State = Context.Settings;
    TFileJournal& Kept = Work.Kept;
    if (Work.Size <= 0 || State.JournalFolder.empty())
        return true;
    const std::string Path = State.FileSystem->FullPath(Found.Name);
    FindJournal(Crypt, Context, Found, Work.Size, Path, Kept);
    if (!Kept.Journal) {
        StartJournal(Crypt, Context, Found, Work.Size, Path, Kept);
        return true;
    }
    // An earlier run's journal, even one whose run ended but whose file was
    // not yet flushed: this run finishes or undoes that one, at its turn, as
    // nothing could put the earlier state back.
    if (!Context.AwaitTurn())
        return false;
    // Every page checked before any is changed, so that a file the journal
    // does not match stays as it is.
    try {
        TRegionTransform(PortsOf(Context), *Work.File, Work.Size, Work.Cipher.Context, Kept.Journal->Header().Direction,
                         Kept.Journal.get(), Kept.Key)
            .Verify();
    } catch (const TJournalMismatch&) {
        // Found by its numbers alone, a journal the file's pages do not
        // match is another file's that had them (a disk that numbers its
        // files anew at each mount): a stopped file always matches its own.
        if (Kept.Journal->TiedByPath())
            throw;
        Kept.Journal.reset();
        StartJournal(Crypt, Context, Found, Work.Size, Path, Kept);
    }
    return true;
}

} // namespace

TPageWorkPorts PortsOf(TFileContext& File)
{
    return {[&File](std::size_t Bytes) { File.AdvanceFileWork(Bytes); }, [&File] { return File.Threads(); },
            [&File] { File.WaitWhilePaused(); }};
}

std::string CantOpenLine(const TCryptRun& Crypt, const std::string& Name)
{
    return (Crypt.Direction == TDirection::Encrypt ? "morvek: can't open file: " : "morvek: can't open file:  ") + Name;
}

std::string DoneLine(const TCryptRun& Crypt, const std::string& Name)
{
    return (Crypt.Direction == TDirection::Encrypt ? "File encrypted... " : "File Decrypted... ") + Name;
}

std::string PutBackLine(const std::string& Name) { return "morvek: interrupted: " + Name + " was put back as it was"; }

std::string CantKeepJournalLine(const std::string& Name, const std::string& Folder)
{
    return "morvek: can't keep a journal for " + Name + " in " + Folder;
}

bool JournalHoldsPath(const std::string& Path) { return Path.size() <= journal_format::MaxPathLength; }

bool StillTheOneFound(const TRunSettings& Settings, platform::TFile& File, int64_t Size, const platform::TFoundFile& Found)
{
    return File.Size() == Size && Settings.FileSystem->IdOf(Found.Name) == Found.Id;
}

bool KeyCipher(const TCryptRun& Crypt, TFileCipher& Cipher, std::string_view Password, TLineSink& Lines,
               std::exception_ptr& Error)
{
    try {
        Cipher.Key(Password.data(), static_cast<int32_t>(Password.size()));
        return true;
    } catch (const std::runtime_error&) {
        Error = FailureOfFile(Crypt, Lines);
        return false;
    }
}

std::unique_ptr<platform::TFile> OpenFound(const TCryptRun& Crypt, const TRunSettings& Settings, TLineSink& Lines,
                                           const platform::TFoundFile& Found)
{
    try {
        return Settings.FileSystem->OpenExisting(Found.Name, Found.Id);
    } catch (const TIoError&) {
        Lines.FailureLine(CantOpenLine(Crypt, Found.Name));
        return nullptr;
    }
}

std::exception_ptr FailureOfFile(const TCryptRun& Crypt, TLineSink& Lines)
{
    if (Crypt.Direction == TDirection::Decrypt)
        return std::current_exception();
    Lines.FailureLine(EncryptFailedLine);
    return nullptr;
}

bool Transform(TCryptRun& Crypt, TFileContext& Context, const platform::TFoundFile& Found, TFileWork& Work)
{
    const std::string& Name = Found.Name;
    if (std::exception_ptr Error; !KeyCipher(Crypt, Work.Cipher, Context.Password, Context, Error)) {
        if (Error)
            std::rethrow_exception(Error);
        return false;
    }
    Work.File = OpenFound(Crypt, Context.Settings, Context, Found);
    if (!Work.File)
        return false;

    try {
        Work.Size = Work.File->Size();
        Context.StartFileWork(Name, Work.Size);
        if (!KeepJournal(Crypt, Context, Found, Work))
            return false;
        Work.End = TransformWithRollback(Crypt, Context, Found, Work);
        Work.Transformed = true;
    } catch (const TRefused& Refused) {
        Context.FailureLine(Refused.Line);
        return false;
    } catch (const TPutBackRequested&) {
        Context.FailureLine(PutBackLine(Name));
        return false;
    } catch (const TJournalMismatch&) {
        Context.FailureLine("morvek: " + Name + " does not match the journal of its stopped run; nothing changed");
        return false;
    } catch (const TIoError&) {
        if (const std::exception_ptr Error = FailureOfFile(Crypt, Context))
            std::rethrow_exception(Error);
        return false;
    }
    return true;
}

bool Complete(TCryptRun& Crypt, TFileContext& Context, const platform::TFoundFile& Found, TFileWork& Work)
{
    Work.Transformed = false;
    // Every byte is written: the file keeps the time it had before the run.
    Work.File->RestoreModificationTime();
    try {
        if (Work.Kept.Journal)
            Crypt.Finished.Add({std::move(Work.File), Found.Id, Found.Name}, *Work.Kept.Journal, Work.End);
        else
            Work.File->Close();
    } catch (const TIoError&) {
        if (const std::exception_ptr Error = FailureOfFile(Crypt, Context))
            std::rethrow_exception(Error);
        return false;
    }
    // The undo of a stopped run that had recorded nothing yet changed
    // nothing either: the file is as it was before that run (undone, as
    // asked), not what the command's own line would say.
    if (Work.End == TJournalHeader::TEnd::PutBack && Work.Kept.Journal->Regions() == 0) {
        Context.Line("Nothing to undo in " + Found.Name + ": its stopped " +
                     (Crypt.Direction == TDirection::Decrypt ? "encryption" : "decryption") +
                     " had changed nothing, and it is as it was before that run");
        return true;
    }
    Context.Line(DoneLine(Crypt, Found.Name));
    return true;
}

void PutBack(TCryptRun& Crypt, TFileContext& Context, TFileWork& Work)
{
    if (!Work.Transformed)
        return;
    Work.Transformed = false;
    try {
        TJournal* const Journal = Work.Kept.Journal.get();
        if (Journal != nullptr) {
            TRegionTransform(PortsOf(Context), *Work.File, Work.Size, Work.Cipher.Context, Journal->Header().Direction,
                             Journal, Work.Kept.Key)
                .BringTo(Journal->Regions(), TPageState::Original);
            Work.File->Flush();
            Journal->Remove();
        } else {
            const TDirection Back = Crypt.Direction == TDirection::Encrypt ? TDirection::Decrypt : TDirection::Encrypt;
            const TPageWorkPorts Ports = PortsOf(Context);
            TRegionTransform Transform(Ports, *Work.File, Work.Size, Work.Cipher.Context, Back, nullptr, nullptr);
            Transform.BringTo(Transform.AllRegions(), TPageState::Transformed);
        }
        Work.File->Close();
    } catch (...) {
    }
}

bool ReleaseIfFinished(TCryptRun& Crypt, TLineSink& Lines, const platform::TFoundFile& Found)
{
    try {
        Crypt.Finished.Release(Found.Name, Found.Id);
    } catch (const TIoError&) {
        Lines.FailureLine(CantOpenLine(Crypt, Found.Name));
        return false;
    }
    return true;
}

} // namespace umorvek
