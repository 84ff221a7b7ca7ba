#include "operations/Hash.h"

#include "operations/ChunkBuffer.h"
#include "operations/ListExpansion.h"

namespace umorvek {

void HashString(const std::string& Text, TSha1Digest& Digest)
{
    TSha1State State;
    Sha1Start(State);
    Sha1Feed(State, Text.data(), static_cast<uint32_t>(Text.size()));
    Sha1Finish(State, Digest);
}

bool HashFile(TRunState& State, const std::string& Name, TSha1Digest& Digest)
{
    std::unique_ptr<platform::TFile> File;
    try {
        File = State.FileSystem->OpenExisting(Name);
    } catch (const platform::TIoError&) {
        State.LogFailure("morvek: can't open source file... " + Name);
        return false;
    }
    TChunkBuffer Buffer;
    TSha1State Sha1;
    Sha1Start(Sha1);
    State.StartFileWork(Name, File->Size());
    std::size_t Got;
    do {
        Got = File->Read(Buffer.Bytes, ChunkSize);
        Sha1Feed(Sha1, Buffer.Bytes, static_cast<uint32_t>(Got));
        State.AdvanceFileWork(Got);
    } while (Got == ChunkSize);
    Sha1Finish(Sha1, Digest);
    File->Close();
    return true;
}

std::string HashReportText(const std::string& Name, const TSha1Digest& Digest, const std::string& DateTime)
{
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    std::string Hex = "0x";
    for (const uint8_t Byte : Digest) {
        Hex += HexDigits[Byte >> 4];
        Hex += HexDigits[Byte & 15];
    }
    const std::string Lines[] = {
        "--- umorvek v1.0.3 HASH using SHA-1 ------",
        "--- HASH of file%",
        "--- " + Name,
        "--- date/time: " + DateTime,
        "",
        "- Begin block",
        "",
        Hex,
        "",
        "- End block",
    };
    std::string Text;
    for (const std::string& Line : Lines)
        Text += Line + "\r\n";
    return Text;
}

void HashListedFiles(TRunState& State)
{
    TSha1Digest Digest;
    ExpandFileList(State, [&](const std::string& Name) {
        if (!HashFile(State, Name, Digest))
            return true;
        const std::string ReportName = Name + ".hsh";
        try {
            const auto Report = State.FileSystem->CreateAlways(ReportName);
            const std::string Text = HashReportText(Name, Digest, DateTimeText(State.Clock()));
            Report->Write(Text.data(), Text.size());
            State.Log("File hashed in: " + ReportName);
            Report->Close();
        } catch (const platform::TIoError&) {
            State.LogFailure("morvek: error writing hash file for " + Name);
            return false;
        }
        return true;
    });
}

} // namespace umorvek
