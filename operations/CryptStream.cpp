#include "operations/CryptStream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "crypto/ChunkBuffer.h"
#include "journal/Journal.h"
#include "run/ListExpansion.h"

namespace umorvek {

namespace {

using platform::TIoError;

const char* DoneWord(TDirection Direction) { return Direction == TDirection::Encrypt ? "Encrypted" : "Decrypted"; }

// Whether a journal another run left may be tied to the file: the run it
// records stopped half way, so the file holds some pages of each kind.
bool MayBeHalfDone(TRunState& State, const platform::TFoundFile& Found)
{
    if (State.JournalFolder.empty())
        return false;
    const TOwnJournals None;
    return OtherJournalsMayConcern(*State.FileSystem, State.JournalFolder,
                                   {{Found.Id, State.FileSystem->FullPath(Found.Name)}}, State.JournalKeyIterations, None)
        .front();
}

// One file, read chunk by chunk and each chunk written out once it is
// transformed; the chain runs on across chunks, as in place. False when
// the run stops.
bool StreamFile(TRunState& State, TDirection Direction, const TStreamPorts& Ports, const platform::TFoundFile& Found,
                TChunkBuffer& Buffer)
{
    const std::string& Name = Found.Name;
    if (MayBeHalfDone(State, Found)) {
        State.FailureLine("morvek: " + Name + " was left half done by a stopped encryption or decryption; finish or "
                                              "undo that run first; nothing of it was written");
        return false;
    }
    std::unique_ptr<platform::TFile> File;
    try {
        File = State.FileSystem->OpenForReading(Name, Found.Id);
    } catch (const TIoError& Error) {
        State.FailureLine("morvek: can't read " + Name + ": " + Error.what() + "; nothing of it was written");
        return false;
    }
    TFileCipher Cipher;
    Cipher.Key(State.ActivePassword.data(), static_cast<int32_t>(State.ActivePassword.size()));
    try {
        const int64_t Size = File->Size();
        State.StartFileWork(Name, Size);
        int64_t Done = 0;
        std::size_t Got;
        do {
            if (State.StopRequested) {
                State.FailureLine("morvek: interrupted: the output of " + Name + " stops short of its end");
                return false;
            }
            Got = File->Read(Buffer.Bytes(), Buffer.Size());
            // A file another program cuts or lengthens meanwhile gives bytes
            // that belong to no state of it.
            const int64_t Expected = std::min<int64_t>(static_cast<int64_t>(Buffer.Size()), Size - Done);
            if (static_cast<int64_t>(Got) != Expected)
                throw TIoError(static_cast<int64_t>(Got) < Expected ? platform::ioReadBeyondEnd
                                                                    : platform::ioSharingViolation);
            CipherChunk(Cipher.Context, Direction, Buffer.Bytes(), Got);
            if (!Ports.Write(Buffer.Bytes(), Got))
                return false;
            Done += static_cast<int64_t>(Got);
            State.AdvanceFileWork(Got);
        } while (Got == Buffer.Size());
        if (File->Size() != Size)
            throw TIoError(platform::ioSharingViolation);
    } catch (const TIoError& Error) {
        State.FailureLine("morvek: can't read " + Name + ": " + Error.what() + "; its output stops short of its end");
        return false;
    }
    platform::BestEffort([&] { File->Close(); });
    State.Line(std::string(DoneWord(Direction)) + " to standard output, the file left as it is: " + Name);
    return true;
}

} // namespace

bool TransformListedFilesToStream(TRunState& State, TDirection Direction, const TStreamPorts& Ports)
{
    // Group journals are split first, so that each file's own journal keeps
    // it from being read (its run stopped, or it ended unsettled).
    if (!State.JournalFolder.empty() && UnsafeJournalFolder(*State.FileSystem, State.JournalFolder).empty())
        SplitLeftGroupJournals(*State.FileSystem, State.JournalFolder, State.JournalKeyIterations);
    TChunkBuffer Buffer{StreamChunkSize};
    return ExpandFileList(State, State, platform::TSearchKind::Files, [&](const platform::TFoundFile& Found) {
        return StreamFile(State, Direction, Ports, Found, Buffer);
    });
}

bool TransformStream(TRunState& State, TDirection Direction, const TStreamPorts& Ports)
{
    TFileCipher Cipher;
    Cipher.Key(State.ActivePassword.data(), static_cast<int32_t>(State.ActivePassword.size()));
    // Every chunk but the last is whole, a multiple of the block: only the
    // stream's end holds a tail.
    TChunkBuffer Buffer{StreamChunkSize};
    int64_t Total = 0;
    bool End = false;
    while (!End) {
        std::size_t Got = 0;
        while (Got < Buffer.Size()) {
            if (State.StopRequested) {
                State.FailureLine("morvek: interrupted: the output stops short of the end of standard input");
                return false;
            }
            const long Read = Ports.Read(Buffer.Bytes() + Got, Buffer.Size() - Got);
            if (Read < 0) {
                State.FailureLine(std::string("morvek: can't read standard input: ") +
                                  std::strerror(static_cast<int>(-Read)) + "; the output stops short of its end");
                return false;
            }
            if (Read == 0) {
                End = true;
                break;
            }
            Got += static_cast<std::size_t>(Read);
        }
        CipherChunk(Cipher.Context, Direction, Buffer.Bytes(), Got);
        if (!Ports.Write(Buffer.Bytes(), Got))
            return false;
        Total += static_cast<int64_t>(Got);
    }
    State.Line(std::string(DoneWord(Direction)) + " standard input to standard output: " + std::to_string(Total) + " bytes");
    return true;
}

} // namespace umorvek
