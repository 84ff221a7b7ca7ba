#pragma once
// One file encrypted or decrypted in place under a journal of its own: the
// steps of its pipeline, shared by every task of a run (operations/CryptTask.h).

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "format/EncryptedFile.h"
#include "format/Journal.h"
#include "journal/FinishedFiles.h"
#include "journal/Journal.h"
#include "journal/RegionTransform.h"
#include "run/FileContext.h"

namespace umorvek {

// The key of a run's new journals, derived once, when the first file needs
// it, whichever worker that is.
class TRunKey {
public:
    const TJournalKey& For(std::string_view Password, uint32_t Iterations)
    {
        std::lock_guard Lock(Mutex);
        if (!Key)
            Key.emplace(Password, Iterations);
        return *Key;
    }

private:
    std::mutex Mutex;
    std::optional<TJournalKey> Key;
};

// What a run's files share. Workers use Key and Own; only the run's thread
// touches Finished. The settings and the password reach a file through its
// context.
struct TCryptRun {
    TCryptRun(const TRunSettings& Settings, const TRunControl& Control, TDirection Direction)
        : Direction(Direction), Finished(*Settings.FileSystem, Settings.JournalFolder, Own, Control.LinesLost)
    {
    }

    const TDirection Direction;
    TRunKey Key;
    TOwnJournals Own;
    TFinishedFiles Finished;
};

// The journal of a file: the one an interrupted run left, or a new one.
struct TFileJournal {
    // Before the journal, which seals with it to the end.
    std::optional<TJournalKey> OwnKey;
    const TJournalKey* Key = nullptr;
    std::unique_ptr<TJournal> Journal;
    bool Fresh = false;
};

// One file's work between its transform and its completion: the file stays
// open and held, its journal unfinished, so that it can still be put back.
struct TFileWork {
    TFileCipher Cipher;
    std::unique_ptr<platform::TFile> File;
    TFileJournal Kept;
    int64_t Size = 0;
    TJournalHeader::TEnd End = TJournalHeader::TEnd::Running;
    // Every page is written and nothing is completed yet.
    bool Transformed = false;
};

// The page engine reports to, and takes its threads from, the file's context.
TPageWorkPorts PortsOf(TFileContext& File);
// The line of a file that cannot be opened (Decrypt's has two blanks).
std::string CantOpenLine(const TCryptRun& Crypt, const std::string& Name);
// The line of a file done.
std::string DoneLine(const TCryptRun& Crypt, const std::string& Name);
// The line of a file put back as it was, as the user asked the run to stop.
std::string PutBackLine(const std::string& Name);
// The line of a file for which no journal can be kept in Folder.
std::string CantKeepJournalLine(const std::string& Name, const std::string& Folder);
// Whether a journal holds the whole of this full path: a file whose path it
// would cut is refused before any change.
bool JournalHoldsPath(const std::string& Path);
// Whether the file just written is still the one found, at the length it
// had: one renamed away meanwhile was transformed where it went, and
// whatever holds its name now was not.
bool StillTheOneFound(const TRunSettings& Settings, platform::TFile& File, int64_t Size, const platform::TFoundFile& Found);
// The failure rule, called where a key or I/O error is caught: an
// encryption's failure is its line, and the run stops after the file; a
// decryption lets the error leave the run, at the file's turn. The error to
// leave with, or none.
std::exception_ptr FailureOfFile(const TCryptRun& Crypt, TLineSink& Lines);

// The cipher keyed with the run's password; false when the key is refused,
// by the failure rule (Error set for a decryption).
bool KeyCipher(const TCryptRun& Crypt, TFileCipher& Cipher, std::string_view Password, TLineSink& Lines,
               std::exception_ptr& Error);
// The file found, opened and held against every other run; none when it
// cannot be, with its line.
std::unique_ptr<platform::TFile> OpenFound(const TCryptRun& Crypt, const TRunSettings& Settings, TLineSink& Lines,
                                           const platform::TFoundFile& Found);

// Keys, opens and transforms one file, or finishes or undoes the interrupted
// transform its journal records, and leaves it open in Work for Complete.
// Lines and progress go to its context. Failures follow the failure rule
// (FailureOfFile), after the file is closed and the cipher wiped. False when
// the file failed (the line is logged), or when the run stopped before an
// earlier run's journal could be taken up.
bool Transform(TCryptRun& Crypt, TFileContext& Context, const platform::TFoundFile& Found, TFileWork& Work);

// On the run's thread, once every file before it is done: the file's
// journal is marked finished and waits to be settled (J4), or the file is
// closed; and the log says so.
bool Complete(TCryptRun& Crypt, TFileContext& Context, const platform::TFoundFile& Found, TFileWork& Work);

// A transformed file back as it was before the run, because a file before
// it stopped the run: through its journal, which goes once the file is
// durable; without one (only when measuring), by the opposite transform.
// Whatever fails leaves the journal, which finishes or undoes the file.
void PutBack(TCryptRun& Crypt, TFileContext& Context, TFileWork& Work);

// A file finished earlier in this run is made durable and its journal
// removed before it is opened again (J4); false, logged, when that fails.
bool ReleaseIfFinished(TCryptRun& Crypt, TLineSink& Lines, const platform::TFoundFile& Found);

} // namespace umorvek
