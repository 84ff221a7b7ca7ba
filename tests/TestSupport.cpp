#include "tests/TestSupport.h"

#include "format/Journal.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

namespace umorvek::test {

namespace fs = std::filesystem;

std::string ReadFileBytes(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    EXPECT_TRUE(In) << "cannot read " << Path;
    return std::string(std::istreambuf_iterator<char>(In), {});
}

void WriteFileBytes(const fs::path& Path, const std::string& Bytes)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    ASSERT_TRUE(Out) << "cannot write " << Path;
}

std::string RandomBytes(std::size_t Size, uint32_t Seed)
{
    std::mt19937 Random(Seed);
    std::string Bytes(Size, '\0');
    for (char& C : Bytes)
        C = static_cast<char>(Random() & 0xFF);
    return Bytes;
}

std::vector<uint8_t> RandomBytes(std::mt19937& Random, std::size_t Count)
{
    std::vector<uint8_t> Bytes(Count);
    for (uint8_t& Byte : Bytes)
        Byte = static_cast<uint8_t>(Random() & 0xFF);
    return Bytes;
}

std::tm LocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second)
{
    std::tm T{};
    T.tm_year = Year - 1900;
    T.tm_mon = Month - 1;
    T.tm_mday = Day;
    T.tm_hour = Hour;
    T.tm_min = Minute;
    T.tm_sec = Second;
    return T;
}

std::string Hex(const void* Data, std::size_t Size)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Text;
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    for (std::size_t I = 0; I < Size; ++I) {
        Text += Digits[Bytes[I] >> 4];
        Text += Digits[Bytes[I] & 15];
    }
    return Text;
}

std::vector<uint8_t> FromHex(std::string_view Text)
{
    std::vector<uint8_t> Bytes;
    for (std::size_t I = 0; I + 1 < Text.size(); I += 2)
        Bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(Text.substr(I, 2)), nullptr, 16)));
    return Bytes;
}

void LeaveJournal(const std::string& Folder, const std::string& File, TDirection Direction, int64_t Size)
{
    platform::TFileSystem& System = platform::SystemFileSystem();
    TJournalHeader Header;
    Header.Direction = Direction;
    Header.File = System.IdOf(File).value();
    Header.Size = Size;
    Header.Path = File;
    const TJournalKey Key("", 1);
    TJournal::Create(System, Folder, Header, Key).reset();
}

void FinishedInBoot(const fs::path& Journal, const std::string& Password, uint32_t Iterations, const std::string& Boot)
{
    std::string Bytes = ReadFileBytes(Journal);
    const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
    TJournalHeader Header;
    std::vector<TGroupFile> Files;
    std::string Why;
    const bool Group = IsGroupJournalFileName(Journal.filename().string());
    if (Group) {
        ASSERT_EQ(DecodeGroupJournal(Data, Bytes.size(), Iterations, Files, Why), THeaderState::Whole) << Why;
        Header = Files.front().Header;
    } else {
        ASSERT_EQ(DecodeJournalHeader(Data, Bytes.size(), Iterations, Header, Why), THeaderState::Whole) << Why;
    }
    Header.FinishedBoot = Boot;
    TJournalKey(Password, Header.Salt, Iterations).SealEnd(Header);
    uint8_t End[EndSize];
    EncodeJournalEnd(Header, End);
    Bytes.replace(Group ? journal_format::GroupEndAt : journal_format::FinishedBootAt, EndSize,
                  reinterpret_cast<const char*>(End), EndSize);
    WriteFileBytes(Journal, Bytes);
}

void TempDirTest::SetUp()
{
    SavedCwd = fs::current_path();
    Dir = NewTempFolder();
    JournalDir = Dir.string() + "-journals";
    State.JournalFolder = JournalDir.string();
    State.Log = [this](const std::string& Line) { LogLines.push_back(Line); };
}

void TempDirTest::TearDown()
{
    fs::current_path(SavedCwd);
    std::error_code Ignored;
    // Read-only files and folders must not keep the folder from going away.
    for (const auto& Entry : fs::recursive_directory_iterator(Dir, Ignored))
        if (!Entry.is_symlink())
            MakeWritable(Entry.path());
    fs::remove_all(Dir, Ignored);
    fs::remove_all(JournalDir, Ignored);
}

void MemoryDirTest::SetUp()
{
    PreferMemoryFolders();
    TempDirTest::SetUp();
    State.JournalKeyIterations = 2;
}

std::string TempDirTest::Write(const std::string& Name, const std::string& Bytes)
{
    WriteFileBytes(Dir / NativePath(Name), Bytes);
    return PathOf(Name);
}

std::string TempDirTest::WriteHidden(const std::string& Base, const std::string& Bytes)
{
    const std::string Name = HiddenName(Base);
    WriteFileBytes(Dir / NativePath(Name), Bytes);
    Hide(Dir / NativePath(Name));
    return Name;
}

std::vector<std::string> TempDirTest::Listing() const
{
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir))
        Names.push_back(NameBytes(Entry.path().filename()));
    std::sort(Names.begin(), Names.end());
    return Names;
}

namespace {

// What an open file holds, read through the program's own handle: a second
// open would be refused where the program's open is not shared (Windows).
std::string ContentOf(platform::TFile& File)
{
    const int64_t At = File.Position();
    File.Seek(0);
    std::string Content;
    char Buffer[65536];
    while (const std::size_t Got = File.Read(Buffer, sizeof Buffer))
        Content.append(Buffer, Got);
    File.Seek(At);
    return Content;
}

class TFaultyFile final : public platform::TFile {
public:
    TFaultyFile(TFaultyFileSystem& Owner, std::unique_ptr<platform::TFile> Real, std::string Path = {})
        : Owner(Owner), Real(std::move(Real)), Path(std::move(Path))
    {
    }

    std::size_t Read(void* Buffer, std::size_t Size) override
    {
        const int Call = Owner.Check(TFileOp::Read, Path);
        const std::size_t Got = Real->Read(Buffer, Size);
        if (!Owner.IsShort(Call))
            return Got;
        const std::size_t Kept = Got / 2;
        Real->Seek(Real->Position() - static_cast<int64_t>(Got - Kept));
        return Kept;
    }
    void Write(const void* Buffer, std::size_t Size) override
    {
        const int64_t At = Real->Position();
        if (Owner.TornWrites && Owner.KillsNext())
            Real->Write(Buffer, Size / 2 / 4096 * 4096);
        const int Call = Owner.Check(TFileOp::Write, Path);
        if (Owner.IsShort(Call)) {
            const int64_t Boundary = (At + static_cast<int64_t>(Size) - 1) / 4096 * 4096;
            Real->Write(Buffer, Boundary > At ? static_cast<std::size_t>(Boundary - At) : Size / 2);
            throw platform::TIoError(platform::ioDiskFull);
        }
        const auto* Bytes = static_cast<const uint8_t*>(Buffer);
        const auto All = [&](uint8_t Value) { return std::all_of(Bytes, Bytes + Size, [&](uint8_t B) { return B == Value; }); };
        Owner.Traced({TFileOp::Write, At, Size, Size == 0 ? '-' : All(0) ? '0' : All(0xFF) ? 'F' : 'x'});
        Real->Write(Buffer, Size);
    }
    int64_t Position() override
    {
        Owner.Check(TFileOp::Position, Path);
        return Real->Position();
    }
    int64_t Size() override { return Real->Size(); }
    platform::TFileId Id() override { return Real->Id(); }
    void Seek(int64_t Position) override
    {
        Owner.Check(TFileOp::Seek, Path);
        Real->Seek(Position);
    }
    void BeginWriteback(int64_t Offset, int64_t Length) override { Real->BeginWriteback(Offset, Length); }
    bool RestoreModificationTime() override { return Real->RestoreModificationTime(); }
    void Flush() override
    {
        Owner.Check(TFileOp::Flush, Path);
        Owner.Traced({TFileOp::Flush, 0, 0, '-'});
        Real->Flush();
        if (!Path.empty())
            Owner.Flushed(Path, ContentOf(*Real));
    }
    void FlushFileSystem() override
    {
        Owner.Check(TFileOp::FlushFileSystem, Path);
        Owner.Traced({TFileOp::FlushFileSystem, 0, 0, '-'});
        Real->FlushFileSystem();
        Owner.FlushedEverything();
    }
    void Close() override
    {
        Owner.Check(TFileOp::Close, Path);
        Owner.Traced({TFileOp::Close, 0, 0, '-'});
        Real->Close();
    }

private:
    TFaultyFileSystem& Owner;
    std::unique_ptr<platform::TFile> Real;
    const std::string Path; // full, for the files whose durability is followed
};

platform::TFileSystem& System() { return platform::SystemFileSystem(); }

} // namespace

int TFaultyFileSystem::Check(TFileOp Op, const std::string& File)
{
    std::lock_guard Lock(Guard);
    if (const int Code = Counted(Op, File))
        throw platform::TIoError(Code);
    return Total;
}

int TFaultyFileSystem::Counted(TFileOp Op, const std::string& File)
{
    std::lock_guard Lock(Guard);
    Ops.push_back(Op);
    Files.push_back(File);
    // Once killed, the program makes no call any more, whichever of its
    // threads would.
    if (++Total >= KillAt && KillAt != 0)
        throw TKilled();
    const int Call = ++CallsOf[Op];
    if (BeforeCall)
        BeforeCall(Op, Call);
    const auto Fault = Faults.find(Op);
    if (Fault != Faults.end() && Fault->second.first == Call)
        return Fault->second.second;
    return Total == FailCall ? FailCode : 0;
}

namespace {

// Entering a folder is where a change of directory can fail, and examining
// a name where a search can.
class TFaultyDirectory final : public platform::TDirectory {
public:
    TFaultyDirectory(TFaultyFileSystem& Owner, std::unique_ptr<platform::TDirectory> Real) : Owner(Owner), Real(std::move(Real)) {}

    uint32_t Attributes() override { return Real->Attributes(); }
    platform::TFileId Id() override { return Real->Id(); }
    void Enter() override
    {
        Owner.Check(TFileOp::SetCurrentDirectory);
        Real->Enter();
    }
    std::optional<platform::TEntry> Examine(const std::string& Name) override
    {
        if (const auto Fault = Owner.ExamineFaults.find(Name); Fault != Owner.ExamineFaults.end())
            throw platform::TIoError(Fault->second);
        return Real->Examine(Name);
    }
    std::vector<platform::TListedName> List() override { return Real->List(); }

private:
    TFaultyFileSystem& Owner;
    std::unique_ptr<platform::TDirectory> Real;
};

} // namespace

std::unique_ptr<platform::TDirectory> TFaultyFileSystem::OpenDirectory(const std::string& Path)
{
    if (CountQueries)
        Check(TFileOp::OpenDirectory);
    return std::make_unique<TFaultyDirectory>(*this, System().OpenDirectory(Path));
}

void TFaultyFileSystem::RemoveDirectory(const std::string& Path, const platform::TFileId& Expected)
{
    Check(TFileOp::RemoveDirectory);
    System().RemoveDirectory(Path, Expected);
}

void TFaultyFileSystem::DeleteFile(const std::string& Name, const platform::TFileId& Expected)
{
    Check(TFileOp::Delete);
    System().DeleteFile(Name, Expected);
}

std::unique_ptr<platform::TFile> TFaultyFileSystem::OpenExisting(const std::string& Name, const platform::TFileId& Expected)
{
    Check(TFileOp::Open);
    auto Real = System().OpenExisting(Name, Expected);
    const std::string Path = System().FullPath(Name);
    Track(Path, *Real, false);
    return std::make_unique<TFaultyFile>(*this, std::move(Real), Path);
}

std::unique_ptr<platform::TFile> TFaultyFileSystem::OpenOwn(const std::string& Name, const platform::TFileId& Expected)
{
    Check(TFileOp::Open);
    auto Real = System().OpenOwn(Name, Expected);
    const std::string Path = System().FullPath(Name);
    Track(Path, *Real, false);
    return std::make_unique<TFaultyFile>(*this, std::move(Real), Path);
}

std::unique_ptr<platform::TFile> TFaultyFileSystem::OpenForReading(const std::string& Name, const platform::TFileId& Expected)
{
    Check(TFileOp::Open);
    return std::make_unique<TFaultyFile>(*this, System().OpenForReading(Name, Expected));
}

std::unique_ptr<platform::TFile> TFaultyFileSystem::CreateAlways(const std::string& Name)
{
    Check(TFileOp::Create);
    return std::make_unique<TFaultyFile>(*this, System().CreateAlways(Name));
}

std::unique_ptr<platform::TFile> TFaultyFileSystem::CreateNew(const std::string& Name)
{
    Check(TFileOp::Create);
    auto Real = System().CreateNew(Name);
    const std::string Path = System().FullPath(Name);
    Track(Path, *Real, true);
    return std::make_unique<TFaultyFile>(*this, std::move(Real), Path);
}

void TFaultyFileSystem::Track(const std::string& Path, platform::TFile& File, bool Created)
{
    std::lock_guard Lock(Guard);
    if (Durable.count(Path) != 0)
        return;
    // A file met for the first time is on the disk as it is; a new one is
    // empty there, and has no name until its folder is flushed.
    Durable[Path] = Created ? TDurable{"", false} : TDurable{ContentOf(File), true};
}

void TFaultyFileSystem::Flushed(const std::string& Path, std::string Content)
{
    std::lock_guard Lock(Guard);
    Durable[Path].Content = std::move(Content);
}

void TFaultyFileSystem::LosePower(uint32_t Seed)
{
    // The boot the journals' runs finished in is over.
    {
        std::lock_guard Lock(Guard);
        ++Boots;
    }
    std::mt19937 Random(Seed);
    const auto Survives = [&] { return Seed != 0 && Random() % 2 == 0; };
    for (const auto& [Path, Disk] : Durable) {
        const bool Exists = fs::exists(Path);
        const bool Named = Exists == Disk.Named || !Survives() ? Disk.Named : Exists;
        std::error_code Ignored;
        if (!Named) {
            fs::remove(Path, Ignored);
            continue;
        }
        std::string Content = Disk.Content;
        if (Exists) {
            const std::string Now = ReadFileBytes(Path);
            Content.resize(std::max(Content.size(), Now.size()));
            for (std::size_t Page = 0; Page < Now.size(); Page += 4096) {
                const std::size_t Length = std::min<std::size_t>(4096, Now.size() - Page);
                if (Now.compare(Page, Length, Content, Page, Length) != 0 && Survives())
                    Content.replace(Page, Length, Now, Page, Length);
            }
            if (Content.size() > Now.size() && Disk.Content.size() <= Now.size())
                Content.resize(Now.size());
        }
        WriteFileBytes(Path, Content);
    }
}

std::string TFaultyFileSystem::BootId()
{
    const std::string Boot = System().BootId();
    std::lock_guard Lock(Guard);
    return Boot.empty() || Boots == 0 ? Boot : Boot + "+" + std::to_string(Boots);
}

void TFaultyFileSystem::Remount(const std::vector<fs::path>& Folders)
{
    FlushedEverything();
    struct TFile {
        fs::path Path;
        platform::TFileId Id;
        std::string Content;
        fs::perms Mode;
    };
    for (const fs::path& Folder : Folders) {
        std::vector<TFile> Files;
        if (fs::exists(Folder))
            for (const auto& Entry : fs::directory_iterator(Folder))
                if (Entry.is_regular_file())
                    Files.push_back({Entry.path(), System().IdOf(Entry.path().string()).value(),
                                     ReadFileBytes(Entry.path()), Entry.status().permissions()});
        if (Files.empty())
            continue;
        // The numbers go round in the order of the names: each name passes
        // to the next file's number, the last to the first's; and then holds
        // its own bytes again.
        std::sort(Files.begin(), Files.end(), [](const TFile& A, const TFile& B) { return A.Path < B.Path; });
        const fs::path Aside = Files.front().Path.string() + ".remounting";
        if (Files.size() == 1)
            WriteFileBytes(Aside, Files.front().Content);
        else
            fs::rename(Files.front().Path, Aside);
        for (std::size_t I = 1; I < Files.size(); ++I)
            fs::rename(Files[I].Path, Files[I - 1].Path);
        fs::rename(Aside, Files.back().Path);
        for (const TFile& File : Files) {
            fs::permissions(File.Path, fs::perms::owner_write, fs::perm_options::add);
            WriteFileBytes(File.Path, File.Content);
            fs::permissions(File.Path, File.Mode);
            EXPECT_NE(System().IdOf(File.Path.string()), File.Id) << File.Path << " kept its number";
        }
    }
}

void TFaultyFileSystem::CreateFolders(const std::string& Path) { System().CreateFolders(Path); }

void TFaultyFileSystem::FlushFolder(const std::string& Path)
{
    Check(TFileOp::FlushFolder);
    System().FlushFolder(Path);
    std::lock_guard Lock(Guard);
    for (auto& [File, Disk] : Durable)
        if (fs::path(File).parent_path() == fs::path(Path))
            Disk.Named = fs::exists(File);
}

platform::TFolderTrust TFaultyFileSystem::TrustOfOwnFolder(const std::string& Path)
{
    return System().TrustOfOwnFolder(Path);
}

void TFaultyFileSystem::FlushedEverything()
{
    std::lock_guard Lock(Guard);
    for (auto& [File, Disk] : Durable) {
        Disk.Named = fs::exists(File);
        if (Disk.Named)
            Disk.Content = ReadFileBytes(File);
    }
}

std::string TFaultyFileSystem::FullPath(const std::string& Name) { return System().FullPath(Name); }

bool TFaultyFileSystem::ClearReadOnly(const std::string& Name, const platform::TFileId& Expected)
{
    if (CountQueries && Counted(TFileOp::ClearReadOnly) != 0)
        return false;
    return System().ClearReadOnly(Name, Expected);
}

bool TFaultyFileSystem::MoveFile(const std::string& OldName, const std::string& NewName)
{
    if (CountQueries && Counted(TFileOp::Move) != 0)
        return false;
    return System().MoveFile(OldName, NewName);
}

std::optional<platform::TFileId> TFaultyFileSystem::IdOf(const std::string& Name)
{
    if (CountQueries && Counted(TFileOp::IdOf) != 0)
        return std::nullopt;
    return System().IdOf(Name);
}

void SlowReads(TFaultyFileSystem& Slow)
{
    Slow.BeforeCall = [](TFileOp Op, int) {
        if (Op == TFileOp::Read)
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
    };
}

} // namespace umorvek::test
