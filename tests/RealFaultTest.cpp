// Faults of a real system, not of a model: a full disk, a folder the user may
// not write, a read-only mount, a file removed or cut short after the search
// found it, a folder removed in mid-run. Each run ends as its failure table
// allows: no file that was not listed changes, and an encryption never leaves
// a file half transformed without its journal.

#include "tests/TestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

#include "journal/Journal.h"
#include "operations/Hash.h"
#include "operations/RunOperation.h"
#include "operations/Wipe.h"
#include "run/DateTimeText.h"

using namespace umorvek;
using namespace umorvek::test;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

const std::string Password = "pw";
const std::string Outside = "not listed, never touched";
constexpr uid_t Nobody = 65534;

const struct {
    const char* Name;
    std::size_t Size;
} Fixture[] = {{"a", 5000}, {"b", 13000}, {"c", 4200}};

std::string ReportOf(const std::string& Name, const std::string& Bytes)
{
    return HashReportText(Name, OracleSha1(Bytes), DateTimeText(FixedNow()));
}

// A mount of the test's own, undone whatever the test does, from outside it.
struct TMount {
    fs::path Path;
    ~TMount()
    {
        fs::current_path(Path.parent_path());
        ::umount(Path.c_str());
    }
};

// The thread's file access as a user without root's power over permissions,
// and back to root at the end.
struct TAsNobody {
    TAsNobody() { ::setfsuid(Nobody); }
    ~TAsNobody() { ::setfsuid(0); }
};

class RealFaultTest : public TempDirTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "real faults need root (mounts, and a user's view of permissions); run as root to test them";
        TempDirTest::SetUp();
        State.JournalKeyIterations = 2;
        State.Clock = FixedNow;
        State.PassCount = 1;
        State.ConfirmWipe = [](const std::string&, const std::string&) { return true; };
        for (const auto& File : Fixture) {
            Plain[File.Name] = RandomBytes(File.Size, static_cast<uint32_t>(File.Size));
            Cipher[File.Name] = ReferenceEncrypt(Password, Plain[File.Name]);
        }
    }

    // Writes the fixture into Folder, each file as the operation finds it.
    void Populate(const fs::path& Folder, TOperationKind Kind)
    {
        for (const auto& File : Fixture)
            WriteFileBytes(Folder / File.Name, (Kind == opDecrypt ? Cipher : Plain)[File.Name]);
    }

    // Runs Kind; true when an I/O error left the run.
    bool Run(TOperationKind Kind, const V& Entries)
    {
        State.FileList = Entries;
        State.ActivePassword = Password;
        LogLines.clear();
        fs::current_path(Dir);
        try {
            RunOperation(State, Kind);
        } catch (const platform::TIoError&) {
            return true;
        }
        return false;
    }

    std::vector<TInterruptedTransform> Interrupted() const
    {
        return ListInterruptedTransforms(platform::SystemFileSystem(), JournalDir.string(), State.JournalKeyIterations);
    }

    // Each fixture file in Folder is as it started, or, when Done, as the
    // operation leaves it; an encryption or decryption has left no journal.
    void ExpectFiles(const fs::path& Folder, TOperationKind Kind, bool Done)
    {
        for (const auto& File : Fixture) {
            SCOPED_TRACE(File.Name);
            const fs::path Path = Folder / File.Name;
            const std::string& Before = (Kind == opDecrypt ? Cipher : Plain)[File.Name];
            if (!Done || Kind == opHash) {
                EXPECT_TRUE(ReadFileBytes(Path) == Before);
            } else if (Kind == opWipe) {
                EXPECT_FALSE(fs::exists(Path));
            } else {
                EXPECT_TRUE(ReadFileBytes(Path) == (Kind == opDecrypt ? Plain : Cipher)[File.Name]);
            }
            EXPECT_EQ(fs::exists(Folder / (std::string(File.Name) + ".hsh")), Done && Kind == opHash);
            if (Done && Kind == opHash) {
                EXPECT_EQ(ReadFileBytes(Folder / (std::string(File.Name) + ".hsh")), ReportOf(File.Name, Before));
            }
        }
        EXPECT_TRUE(Interrupted().empty());
    }

    std::map<std::string, std::string> Plain, Cipher;
};

const char* NameOf(TOperationKind Kind)
{
    return Kind == opHash ? "hash" : Kind == opEncrypt ? "encrypt" : Kind == opDecrypt ? "decrypt" : "wipe";
}

} // namespace

// A disk filled to its last block: what needs a new block fails (a report, a
// journal), what rewrites the blocks a file has already goes through.
TEST_F(RealFaultTest, AFullDiskDuringEachOperation)
{
    const fs::path Mount = Dir / "small";
    const std::string NoJournal = "morvek: can't keep a journal for a in " + (Mount / "journals").string();
    const struct {
        TOperationKind Kind;
        bool JournalOnTheFullDisk;
        V Lines;
        bool Done;
    } Cases[] = {
        {opHash, false, {"morvek: error writing hash file for a"}, false},
        {opEncrypt, true, {NoJournal}, false},
        {opDecrypt, true, {NoJournal}, false},
        {opEncrypt, false, {"File encrypted... a", "File encrypted... b", "File encrypted... c"}, true},
        {opDecrypt, false, {"File Decrypted... a", "File Decrypted... b", "File Decrypted... c"}, true},
        {opWipe, false, {"Wiping with 1 passes", "a", "b", "c", "File(s) wiped"}, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(NameOf(C.Kind)) + (C.JournalOnTheFullDisk ? ", journal on the full disk" : ""));
        fs::create_directory(Mount);
        if (::mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=128k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        const TMount Unmount{Mount};
        fs::create_directory(Mount / "files");
        Populate(Mount / "files", C.Kind);
        WriteFileBytes(Mount / "outside", Outside);
        State.JournalFolder = C.JournalOnTheFullDisk ? (Mount / "journals").string() : JournalDir.string();
        {
            std::ofstream Filler(Mount / "filler", std::ios::binary);
            const std::string Block(4096, 'f');
            while (Filler.write(Block.data(), Block.size()))
                Filler.flush();
        }
        const auto Filled = fs::file_size(Mount / "filler");

        EXPECT_FALSE(Run(C.Kind, {(Mount / "files" / "a").string(), (Mount / "files" / "b").string(), (Mount / "files" / "c").string()}));
        EXPECT_EQ(LogLines, C.Lines);
        EXPECT_EQ(State.FailureLogged, !C.Done);
        ExpectFiles(Mount / "files", C.Kind, C.Done);
        EXPECT_TRUE(ListInterruptedTransforms(platform::SystemFileSystem(), (Mount / "journals").string(), State.JournalKeyIterations).empty());
        EXPECT_EQ(ReadFileBytes(Mount / "outside"), Outside);
        EXPECT_EQ(fs::file_size(Mount / "filler"), Filled);
        for (const auto& Entry : fs::directory_iterator(Mount / "files"))
            EXPECT_LE(Entry.path().filename().string().size(), 1u) << "left behind: " << Entry.path();
    }
}

// A folder its user may not write (root is made to see permissions as that
// user): files are rewritten in place, nothing is created, renamed or
// removed there.
TEST_F(RealFaultTest, AReadOnlyFolder)
{
    const fs::path Folder = Dir / "ro";
    const struct {
        TOperationKind Kind;
        V Entries;
        V Lines;
        bool Escapes;
    } Cases[] = {
        {opHash, {"ro/a", "ro/b"}, {"morvek: error writing hash file for a"}, false},
        {opEncrypt, {"ro/a", "ro/b"}, {"File encrypted... a", "File encrypted... b"}, false},
        {opDecrypt, {"ro/a", "ro/b"}, {"File Decrypted... a", "File Decrypted... b"}, false},
        // Overwritten under its own name, as it cannot be renamed, then not
        // removed: the failure to delete ends the run.
        {opWipe, {"ro/a", "ro/b"}, {"Wiping with 1 passes", "a"}, true},
        // A read-only folder is not a plain folder to the wipe: no such file.
        {opWipe, {"ro"}, {"Wiping with 1 passes", "morvek: file not found: " + (Dir / "ro").string()}, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(NameOf(C.Kind)) + " " + C.Entries.front());
        fs::permissions(Dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::remove_all(Folder);
        fs::remove_all(JournalDir);
        fs::create_directory(Folder);
        fs::create_directory(JournalDir);
        Populate(Folder, C.Kind);
        Write("outside", Outside);
        for (const fs::path& Path : {Folder, JournalDir, Folder / "a", Folder / "b", Folder / "c"})
            ASSERT_EQ(::chown(Path.c_str(), Nobody, Nobody), 0);
        fs::permissions(Folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        V Entries;
        for (const std::string& Entry : C.Entries)
            Entries.push_back(PathOf(Entry));
        bool Escaped = false;
        {
            const TAsNobody AsNobody;
            const int Probe = ::open((Folder / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (Probe >= 0) {
                ::close(Probe);
                GTEST_SKIP() << "root's power over permissions cannot be dropped here (setfsuid)";
            }
            Escaped = Run(C.Kind, Entries);
        }
        EXPECT_EQ(Escaped, C.Escapes);
        EXPECT_EQ(LogLines, C.Lines);
        EXPECT_EQ(Read("outside"), Outside);
        const bool Transforming = C.Kind == opEncrypt || C.Kind == opDecrypt;
        if (C.Kind == opWipe && C.Escapes) {
            EXPECT_NE(Read("ro/a"), Plain["a"]) << "the overwrite passes ran";
            EXPECT_EQ(Read("ro/b"), Plain["b"]);
            EXPECT_EQ(Read("ro/c"), Plain["c"]);
        } else {
            for (const auto& File : Fixture) {
                const bool Listed = std::string(File.Name) != "c";
                const std::string& Before = (C.Kind == opDecrypt ? Cipher : Plain)[File.Name];
                EXPECT_TRUE(Read("ro/" + std::string(File.Name)) ==
                            (Transforming && Listed ? (C.Kind == opDecrypt ? Plain : Cipher)[File.Name] : Before))
                    << File.Name;
            }
        }
        std::size_t Names = 0;
        for ([[maybe_unused]] const auto& Entry : fs::directory_iterator(Folder))
            ++Names;
        EXPECT_EQ(Names, 3u) << "nothing is created or left in the folder";
        EXPECT_TRUE(Interrupted().empty());
    }
}

// A mount that refuses every write: nothing can be opened for writing, so
// every operation refuses each file as it would a read-only one.
TEST_F(RealFaultTest, AReadOnlyBindMount)
{
    const fs::path Source = Dir / "source";
    const fs::path Mount = Dir / "ro";
    const struct {
        TOperationKind Kind;
        V Entries;
        V Lines;
    } Cases[] = {
        {opHash, {"ro/a", "ro/b"}, {"morvek: can't open source file... a", "morvek: can't open source file... b"}},
        {opEncrypt, {"ro/a", "ro/b"}, {"morvek: can't open file: a"}},
        {opDecrypt, {"ro/a", "ro/b"}, {"morvek: can't open file:  a"}},
        {opWipe, {"ro/a", "ro/b"}, {"Wiping with 1 passes", "morvek: can't wipe a, file might be in use.", "Wipe stopped."}},
        {opWipe, {"ro"}, {"Wiping with 1 passes", "morvek: can't wipe a, file might be in use.", "Wipe stopped."}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(NameOf(C.Kind)) + " " + C.Entries.front());
        fs::remove_all(Source);
        fs::create_directory(Source);
        fs::create_directory(Mount);
        Populate(Source, C.Kind);
        Write("outside", Outside);
        if (::mount(Source.c_str(), Mount.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
        const TMount Unmount{Mount};
        if (::mount(nullptr, Mount.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "cannot make a bind mount read-only here: " << std::strerror(errno);
        V Entries;
        for (const std::string& Entry : C.Entries)
            Entries.push_back(PathOf(Entry));
        EXPECT_FALSE(Run(C.Kind, Entries));
        EXPECT_EQ(LogLines, C.Lines);
        EXPECT_TRUE(State.FailureLogged);
        ExpectFiles(Source, C.Kind, false);
        EXPECT_EQ(Read("outside"), Outside);
    }
}

// Another program removes or cuts short a file the search found, before the
// run opens it: a removed file is a file that cannot be opened; a file cut
// short is worked on as it now is, whole.
TEST_F(RealFaultTest, AFileRemovedOrCutShortBetweenTheSearchAndTheOpen)
{
    const struct {
        TOperationKind Kind;
        bool Removed;
        V Lines;
    } Cases[] = {
        {opHash, true, {"File hashed in: a.hsh", "morvek: can't open source file... b", "File hashed in: c.hsh"}},
        {opEncrypt, true, {"File encrypted... a", "morvek: can't open file: b"}},
        {opDecrypt, true, {"File Decrypted... a", "morvek: can't open file:  b"}},
        {opWipe, true, {"Wiping with 1 passes", "a", "b", "morvek: can't get file to wipe: b",
                        "Errors where reported while wiping :: b", "File might be corrupted.", "c", "File(s) wiped"}},
        {opHash, false, {"File hashed in: a.hsh", "File hashed in: b.hsh", "File hashed in: c.hsh"}},
        {opEncrypt, false, {"File encrypted... a", "File encrypted... b", "File encrypted... c"}},
        {opDecrypt, false, {"File Decrypted... a", "File Decrypted... b", "File Decrypted... c"}},
        {opWipe, false, {"Wiping with 1 passes", "a", "b", "c", "File(s) wiped"}},
    };
    const fs::path Folder = Dir / "files";
    // The opens counted are those of one file after another.
    State.Jobs = 1;
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(NameOf(C.Kind)) + (C.Removed ? ", removed" : ", cut short"));
        fs::remove_all(Folder);
        fs::create_directory(Folder);
        Populate(Folder, C.Kind);
        Write("outside", Outside);
        const std::string Short = (C.Kind == opDecrypt ? Cipher : Plain)["b"].substr(0, 100);
        TFaultyFileSystem Meddling;
        // b's open is the second; a wipe has renamed b by then.
        Meddling.BeforeCall = [&](TFileOp Op, int Call) {
            if (Op != TFileOp::Open || Call != 2)
                return;
            const fs::path Now = fs::exists(Folder / "b") ? Folder / "b" : Folder / WipeTemporaryName;
            if (C.Removed)
                fs::remove(Now);
            else
                fs::resize_file(Now, Short.size());
        };
        State.FileSystem = &Meddling;
        EXPECT_FALSE(Run(C.Kind, {(Folder / "*").string()}));
        State.FileSystem = &platform::SystemFileSystem();
        EXPECT_EQ(LogLines, C.Lines);
        EXPECT_EQ(State.FailureLogged, C.Removed);
        EXPECT_EQ(Read("outside"), Outside);
        EXPECT_TRUE(Interrupted().empty());
        const bool Stopped = C.Removed && (C.Kind == opEncrypt || C.Kind == opDecrypt);
        for (const auto& File : Fixture) {
            const std::string Name = File.Name;
            SCOPED_TRACE(Name);
            const fs::path Path = Folder / Name;
            if (Name == "b" && C.Removed) {
                EXPECT_FALSE(fs::exists(Path));
                continue;
            }
            const std::string Before = Name == "b" ? Short : (C.Kind == opDecrypt ? Cipher : Plain)[Name];
            if (C.Kind == opWipe) {
                EXPECT_FALSE(fs::exists(Path));
            } else if (C.Kind == opHash) {
                EXPECT_EQ(ReadFileBytes(Path.string() + ".hsh"), ReportOf(Name, Before));
            } else if (Stopped && Name == "c") {
                EXPECT_TRUE(ReadFileBytes(Path) == Before) << "a file after the stop changed";
            } else if (C.Kind == opEncrypt) {
                EXPECT_TRUE(ReadFileBytes(Path) == ReferenceEncrypt(Password, Before));
            } else {
                EXPECT_TRUE(ReferenceEncrypt(Password, ReadFileBytes(Path)) == Before) << "not decrypted whole";
            }
        }
        EXPECT_FALSE(fs::exists(Folder / WipeTemporaryName));
    }
}

// Another program removes a folder later in the list while the run works in
// an earlier one: the run stops there, as at any folder it cannot enter.
TEST_F(RealFaultTest, AFolderRemovedDuringARun)
{
    const fs::path First = Dir / "first";
    const fs::path Second = Dir / "second";
    const std::string Gone = "morvek: can't find directory: " + Second.string() + "/";
    const struct {
        TOperationKind Kind;
        V Lines;
    } Cases[] = {
        {opHash, {"File hashed in: a.hsh", Gone}},
        {opEncrypt, {"File encrypted... a", Gone}},
        {opDecrypt, {"File Decrypted... a", Gone}},
        {opWipe, {"Wiping with 1 passes", "a", Gone}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(NameOf(C.Kind));
        fs::remove_all(First);
        fs::remove_all(Second);
        fs::create_directory(First);
        fs::create_directory(Second);
        Populate(First, C.Kind);
        Populate(Second, C.Kind);
        Write("outside", Outside);
        TFaultyFileSystem Meddling;
        Meddling.BeforeCall = [&](TFileOp Op, int Call) {
            if (Op == TFileOp::Open && Call == 1)
                fs::remove_all(Second);
        };
        State.FileSystem = &Meddling;
        EXPECT_FALSE(Run(C.Kind, {(First / "a").string(), (Second / "b").string(), (First / "c").string()}));
        State.FileSystem = &platform::SystemFileSystem();
        EXPECT_EQ(LogLines, C.Lines);
        EXPECT_TRUE(State.FailureLogged);
        EXPECT_EQ(Read("outside"), Outside);
        EXPECT_TRUE(Interrupted().empty());
        const std::string& A = (C.Kind == opDecrypt ? Cipher : Plain)["a"];
        if (C.Kind == opWipe) {
            EXPECT_FALSE(fs::exists(First / "a"));
        } else if (C.Kind == opHash) {
            EXPECT_EQ(ReadFileBytes(First / "a.hsh"), ReportOf("a", A));
        } else {
            EXPECT_TRUE(ReadFileBytes(First / "a") == (C.Kind == opDecrypt ? Plain : Cipher)["a"]);
        }
        EXPECT_TRUE(ReadFileBytes(First / "c") == (C.Kind == opDecrypt ? Cipher : Plain)["c"]) << "c was not to be reached";
    }
}
