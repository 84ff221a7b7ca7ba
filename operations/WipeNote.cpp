#include "operations/WipeNote.h"

#include <charconv>

#include "journal/Journal.h"
#include "platform/Process.h"

namespace umorvek {

namespace {

using platform::TIoError;

constexpr char NoteSuffix[] = ".wipe";
// The first line of every note; the version is the last character.
constexpr char NoteMagic[] = "umorvek wipe note 1\n";

// Names are byte strings that may hold any byte but NUL, line ends
// included, so each is written after its length.
std::string EncodeNote(const platform::TFileId& File, const std::string& Original, const std::string& Temporary)
{
    return std::string(NoteMagic) + std::to_string(File.Device) + " " + std::to_string(File.Inode) + "\n" +
           std::to_string(Original.size()) + " " + Original + "\n" + std::to_string(Temporary.size()) + " " + Temporary +
           "\n";
}

// Reads a decimal number ending in Delimiter at Text[At...]; false when there is none.
bool ReadNumber(const std::string& Text, std::size_t& At, char Delimiter, uint64_t& Value)
{
    const char* First = Text.data() + At;
    const char* Last = Text.data() + Text.size();
    const auto [End, Error] = std::from_chars(First, Last, Value);
    if (Error != std::errc() || End == First || End == Last || *End != Delimiter)
        return false;
    At = static_cast<std::size_t>(End - Text.data()) + 1;
    return true;
}

bool ReadName(const std::string& Text, std::size_t& At, std::string& Name)
{
    uint64_t Size = 0;
    if (!ReadNumber(Text, At, ' ', Size) || Size == 0 || Size >= Text.size() - At || Text[At + Size] != '\n')
        return false;
    Name = Text.substr(At, Size);
    At += Size + 1;
    return true;
}

bool DecodeNote(const std::string& Text, platform::TFileId& File, TInterruptedWipe& Wipe)
{
    if (!Text.starts_with(NoteMagic))
        return false;
    std::size_t At = sizeof NoteMagic - 1;
    return ReadNumber(Text, At, ' ', File.Device) && ReadNumber(Text, At, '\n', File.Inode) &&
           ReadName(Text, At, Wipe.Original) && ReadName(Text, At, Wipe.Temporary) && At == Text.size();
}

std::string ReadWhole(platform::TFile& File)
{
    std::string Text;
    char Piece[4096];
    // A note is a few hundred bytes; anything far larger is no note of ours.
    while (Text.size() < 64 * 1024) {
        const std::size_t Got = File.Read(Piece, sizeof Piece);
        if (Got == 0)
            break;
        Text.append(Piece, Got);
    }
    return Text;
}

struct TReadNote {
    std::string Name;
    platform::TFileId NoteId;
    platform::TFileId File;
    TInterruptedWipe Wipe;
};

// The notes no other run holds, read; those that cannot be read as notes
// (cut short by a power loss before the rename was made) come with an empty
// Temporary.
std::vector<TReadNote> ReadNotes(platform::TFileSystem& FileSystem, const std::string& Folder)
{
    std::unique_ptr<platform::TDirectory> Notes;
    try {
        Notes = FileSystem.OpenDirectory(Folder);
    } catch (const TIoError& Error) {
        if (Error.Code() == platform::ioFileNotFound)
            return {};
        throw;
    }
    std::vector<TReadNote> Read;
    for (const platform::TFoundFile& Found : Notes->FindAll(platform::TSearchKind::Files)) {
        if (!Found.Name.ends_with(NoteSuffix) || Found.Error != 0)
            continue;
        TReadNote Note;
        Note.Name = platform::PathInFolder(Folder, Found.Name);
        Note.NoteId = Found.Id;
        try {
            auto File = FileSystem.OpenOwn(Note.Name, Found.Id);
            if (!DecodeNote(ReadWhole(*File), Note.File, Note.Wipe))
                Note.Wipe.Temporary.clear();
        } catch (const TIoError&) {
            // Held by a wipe in progress, or gone meanwhile.
            continue;
        }
        Note.Wipe.Note = Note.Name;
        Read.push_back(std::move(Note));
    }
    return Read;
}

void RemoveQuietly(platform::TFileSystem& FileSystem, const std::string& Name, const platform::TFileId& Id)
{
    try {
        FileSystem.DeleteFile(Name, Id);
    } catch (const TIoError&) {
    }
}

} // namespace

TWipeNote::TWipeNote(platform::TFileSystem& FileSystem, std::string Name, platform::TFileId Id,
                     std::unique_ptr<platform::TFile> File)
    : FileSystem(FileSystem), Name(std::move(Name)), Id(Id), File(std::move(File))
{
}

TWipeNote::~TWipeNote() = default;

std::unique_ptr<TWipeNote> TWipeNote::Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                             const platform::TFileId& File, const std::string& Original,
                                             const std::string& Temporary)
{
    FileSystem.CreateFolders(Folder);
    if (!UnsafeJournalFolder(FileSystem, Folder).empty())
        throw TIoError(platform::ioAccessDenied);
    uint64_t Random;
    platform::FillRandom(&Random, sizeof Random);
    const std::string Name =
        platform::PathInFolder(Folder, std::to_string(File.Inode) + "-" + std::to_string(Random) + NoteSuffix);
    auto Note = FileSystem.CreateNew(Name);
    const platform::TFileId Id = Note->Id();
    try {
        const std::string Bytes = EncodeNote(File, Original, Temporary);
        Note->Write(Bytes.data(), Bytes.size());
        Note->Flush();
        FileSystem.FlushFolder(Folder);
    } catch (const TIoError&) {
        RemoveQuietly(FileSystem, Name, Id);
        throw;
    }
    return std::unique_ptr<TWipeNote>(new TWipeNote(FileSystem, Name, Id, std::move(Note)));
}

void TWipeNote::Remove()
{
    FileSystem.DeleteFile(Name, Id);
    File->Close();
}

namespace {

// A delete killed half way leaves the file under a hidden name of its own
// beside the temporary one (the layer moves a file aside to remove the very
// file it checked): the file goes back under the temporary name, where its
// note names it and a wipe finds it. True when it is there again.
bool BringBackFromAside(platform::TFileSystem& FileSystem, const TReadNote& Note)
{
    const std::string Folder = platform::FolderPart(Note.Wipe.Temporary);
    bool Back = false;
    platform::BestEffort([&] {
        const auto Searched = FileSystem.OpenDirectory(Folder.empty() ? "." : Folder);
        for (const platform::TListedName& Listed : Searched->List()) {
            if (!Listed.Name.starts_with('.') || Listed.Name == "." || Listed.Name == "..")
                continue;
            const std::optional<platform::TEntry> Entry = Searched->Examine(Listed.Name);
            if (Entry && Entry->Type == platform::TEntryType::RegularFile && Entry->Id == Note.File) {
                Back = FileSystem.MoveFile(Folder + Listed.Name, Note.Wipe.Temporary);
                return;
            }
        }
    });
    return Back;
}

} // namespace

std::vector<TInterruptedWipe> ListInterruptedWipes(platform::TFileSystem& FileSystem, const std::string& Folder)
{
    std::vector<TInterruptedWipe> Found;
    for (TReadNote& Note : ReadNotes(FileSystem, Folder)) {
        std::optional<platform::TFileId> Now =
            Note.Wipe.Temporary.empty() ? std::nullopt : FileSystem.IdOf(Note.Wipe.Temporary);
        if (!Now && !Note.Wipe.Temporary.empty() && BringBackFromAside(FileSystem, Note))
            Now = FileSystem.IdOf(Note.Wipe.Temporary);
        if (Now && *Now == Note.File)
            Found.push_back(std::move(Note.Wipe));
        else
            RemoveQuietly(FileSystem, Note.Name, Note.NoteId);
    }
    return Found;
}

void RemoveWipeNotesOf(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFileId& File)
{
    try {
        for (const TReadNote& Note : ReadNotes(FileSystem, Folder))
            if (Note.File == File)
                RemoveQuietly(FileSystem, Note.Name, Note.NoteId);
    } catch (const TIoError&) {
    }
}

std::vector<std::string> InterruptedWipeLines(const std::vector<TInterruptedWipe>& Found)
{
    std::vector<std::string> Lines;
    for (const TInterruptedWipe& Wipe : Found) {
        Lines.push_back("");
        Lines.push_back("Interrupted wipe: " + Wipe.Temporary);
        Lines.push_back("  It is " + Wipe.Original +
                        " under the wipe's temporary name; some of its passes may be done, so its contents may be "
                        "partly overwritten.");
        Lines.push_back("  To finish it, wipe " + Wipe.Temporary + " again.");
    }
    return Lines;
}

} // namespace umorvek
