#include "operations/Hash.h"

#include "crypto/Tools.h"
#include "operations/ChunkBuffer.h"
#include "operations/ListExpansion.h"

namespace umorvek {

void HashString(const std::string& Text, TSha1Digest& Digest)
{
    TSha1Work Sha1;
    Sha1Feed(Sha1.State, Text.data(), static_cast<uint32_t>(Text.size()));
    Sha1Finish(Sha1.State, Digest);
}

bool HashFile(TRunState& State, const platform::TFoundFile& Found, TSha1Digest& Digest)
{
    std::unique_ptr<platform::TFile> File;
    try {
        File = State.FileSystem->OpenExisting(Found.Name, Found.Id);
    } catch (const platform::TIoError&) {
        State.LogFailure("morvek: can't open source file... " + Found.Name);
        return false;
    }
    DigestOfFile(State, *File, Found.Name, Digest);
    File->Close();
    return true;
}

void DigestOfFile(TRunState& State, platform::TFile& File, const std::string& Name, TSha1Digest& Digest)
{
    TChunkBuffer Buffer{StreamChunkSize};
    TSha1Work Sha1;
    const int64_t Size = File.Size();
    State.StartFileWork(Name, Size);
    int64_t Done = 0;
    std::size_t Got;
    do {
        Got = File.Read(Buffer.Bytes(), Buffer.Size());
        Sha1Feed(Sha1.State, Buffer.Bytes(), static_cast<uint32_t>(Got));
        Done += static_cast<int64_t>(Got);
        State.AdvanceFileWork(Got);
    } while (Got == Buffer.Size());
    // Cut short or lengthened by another program while it was read: the
    // digest is of no state the file was ever in as a whole.
    if (Done != Size || File.Size() != Size)
        throw platform::TIoError(platform::ioSharingViolation);
    Sha1Finish(Sha1.State, Digest);
}

void HashListedFiles(TRunState& State)
{
    TSha1Digest Digest;
    // Reports replaced in this run, as (old file, new file). A report is
    // replaced by a new file, so a wildcard that found the old one hashes
    // the new one in its place, as if the report had been rewritten.
    std::vector<std::pair<platform::TFileId, platform::TFileId>> Replaced;
    ExpandFileList(State, platform::TSearchKind::Files, [&](platform::TFoundFile File) {
        for (const auto& [Old, New] : Replaced)
            if (File.Id == Old)
                File.Id = New;
        if (!HashFile(State, File, Digest))
            return true;
        const std::string& Name = File.Name;
        const std::string ReportName = Name + HashReportSuffix;
        try {
            const std::optional<platform::TFileId> Old = State.FileSystem->IdOf(ReportName);
            const auto Report = State.FileSystem->CreateAlways(ReportName);
            const std::string Text = HashReportText(Name, Digest, DateTimeText(State.Clock()));
            Report->Write(Text.data(), Text.size());
            const platform::TFileId New = Report->Id();
            State.Log("File hashed in: " + ReportName);
            Report->Close();
            if (Old)
                Replaced.emplace_back(*Old, New);
        } catch (const platform::TIoError&) {
            State.LogFailure("morvek: error writing hash file for " + Name);
            return false;
        }
        return true;
    });
}

} // namespace umorvek
