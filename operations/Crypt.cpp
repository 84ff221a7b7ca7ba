#include "operations/Crypt.h"

#include <stdexcept>

#include "journal/Journal.h"
#include "operations/CryptTask.h"
#include "operations/Recovery.h"

namespace umorvek {

namespace {

// The whole list, then the finished files' journals settled (J4).
void TransformListedFiles(TRunState& State, TDirection Direction)
{
    if (!State.JournalFolder.empty()) {
        const std::string Unsafe = UnsafeJournalFolder(*State.FileSystem, State.JournalFolder);
        if (!Unsafe.empty()) {
            State.FailureLine("morvek: the journal folder " + State.JournalFolder + " " + Unsafe +
                              "; make it a folder of your own that only you can write (or remove it), then run again; "
                              "nothing changed");
            return;
        }
    }
    // The group journals that stopped runs left, each file's taken up alone (J6).
    if (!State.JournalFolder.empty())
        SplitLeftGroupJournals(*State.FileSystem, State.JournalFolder, State.JournalKeyIterations);
    TCryptRun Crypt(State, State, Direction);
    try {
        TransformList(State, Crypt);
    } catch (const platform::TIoError&) {
        Crypt.Finished.EndOfRun();
        throw;
    } catch (const std::runtime_error&) {
        Crypt.Finished.EndOfRun();
        throw;
    }
    if (!Crypt.Finished.EndOfRun())
        State.FailureLine("morvek: " + JournalsLeft(State.JournalFolder));
}

} // namespace

void EncryptListedFiles(TRunState& State) { TransformListedFiles(State, TDirection::Encrypt); }

void DecryptListedFiles(TRunState& State) { TransformListedFiles(State, TDirection::Decrypt); }

} // namespace umorvek
