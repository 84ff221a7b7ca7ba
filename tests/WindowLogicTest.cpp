// The window's behaviour without a toolkit: the logic both windows share,
// driven through a view that records what it is asked to show and answers
// its dialogs from a script.

#include "tests/TestSupport.h"

#include <chrono>
#include <deque>
#include <set>
#include <thread>

#include "journal/Journal.h"
#include "operations/Recovery.h"
#include "operations/Wipe.h"
#include "operations/WipeNote.h"
#include "ui/WindowLogic.h"

using namespace umorvek;
using namespace umorvek::test;
using namespace umorvek::ui;
namespace fs = std::filesystem;

namespace {

using V = std::vector<std::string>;

class TRecordingView final : public TWindowView {
public:
    // What was shown.
    V Rows, Log, Counts;
    std::vector<TPasswordPrompt> Prompts;
    V FieldTexts;
    std::vector<std::pair<std::string, std::string>> Questions, Errors, Notices, Informations;
    V ProgressLabels;
    // The whole run's lines, shares and titles, and what its end told.
    V RunLabels, Titles, Ends;
    std::vector<int> RunShares;
    int Abouts = 0, Beeps = 0, RunsStarted = 0, RunsEnded = 0, Closes = 0;
    // The answers, taken in order; a dialog without one is cancelled.
    std::deque<std::string> Passwords;
    std::deque<bool> Answers;
    std::deque<V> Choices;
    // Where the log is saved; empty: the save dialog is cancelled.
    std::string LogFile;
    int SaveDialogs = 0;
    V Copied;
    int32_t Passes = 3;
    // Called at each progress shown, as the window lets events through there.
    std::function<void()> DuringRun;

    void AddListRow(const std::string& Shown) override { Rows.push_back(Shown); }
    void RemoveListRow(std::size_t Row) override { Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(Row)); }
    void ClearListRows() override { Rows.clear(); }
    void ShowEntryCount(const std::string& Shown) override { Counts.push_back(Shown); }
    void AppendLogLine(const std::string& Shown) override { Log.push_back(Shown); }
    int32_t PassCount() const override { return Passes; }
    bool AskPassword(TPasswordPrompt Prompt, TSecretText& Password) override
    {
        Prompts.push_back(Prompt);
        if (Passwords.empty())
            return false;
        Password = Passwords.front();
        Passwords.pop_front();
        FieldTexts.emplace_back(Password);
        return true;
    }
    void SetPasswordField(std::string_view Text) override { FieldTexts.emplace_back(Text); }
    void ShowAbout() override { ++Abouts; }
    bool ChooseFiles(V& Files) override
    {
        if (Choices.empty())
            return false;
        Files = Choices.front();
        Choices.pop_front();
        return true;
    }
    bool ChooseLogFile(std::string& Path) override
    {
        ++SaveDialogs;
        Path = LogFile;
        return !LogFile.empty();
    }
    void CopyText(const std::string& Text) override { Copied.push_back(Text); }
    bool AskYesNo(const std::string& Title, const std::string& Text) override
    {
        Questions.emplace_back(Title, Text);
        const bool Yes = !Answers.empty() && Answers.front();
        if (!Answers.empty())
            Answers.pop_front();
        return Yes;
    }
    void ShowError(const std::string& Title, const std::string& Text) override { Errors.emplace_back(Title, Text); }
    void ShowNotice(const std::string& Title, const std::string& Text) override { Notices.emplace_back(Title, Text); }
    void ShowInformation(const std::string& Title, const std::string& Text) override
    {
        Informations.emplace_back(Title, Text);
    }
    void Beep() override { ++Beeps; }
    void RunStarted() override { ++RunsStarted; }
    void ShowProgress(const std::string& Label, int) override
    {
        ProgressLabels.push_back(Label);
        if (DuringRun)
            DuringRun();
    }
    void ShowRunProgress(const std::string& Label, int Permille, const std::string& Title) override
    {
        RunLabels.push_back(Label);
        RunShares.push_back(Permille);
        Titles.push_back(Title);
    }
    void RunEnded() override { ++RunsEnded; }
    void TellRunEnded(const std::string& Text) override { Ends.push_back(Text); }
    void CloseWindow() override { ++Closes; }
};

class WindowLogicTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        Logic.RunState().JournalFolder = State.JournalFolder;
        Logic.RunState().JournalKeyIterations = 2;
    }
    void List(const V& Entries)
    {
        for (const std::string& Entry : Entries)
            Logic.AddFileListEntry(Entry);
    }
    // The log after its ready line.
    V Log() const { return V(View.Log.begin() + 1, View.Log.end()); }
    // The password was overwritten with the filler, then emptied, in the
    // dialog's field and in the run state.
    void ExpectPasswordScrubbed()
    {
        ASSERT_GE(View.FieldTexts.size(), 2u);
        EXPECT_EQ(View.FieldTexts.end()[-2], std::string(125, 'x'));
        EXPECT_EQ(View.FieldTexts.back(), "");
        EXPECT_TRUE(Logic.RunState().ActivePassword.empty());
    }

    TRecordingView View;
    TWindowLogic Logic{View};
};

} // namespace

TEST_F(WindowLogicTest, StartsWithTheReadyLineAndNothingElse)
{
    Logic.Start();
    EXPECT_EQ(View.Log, V{"Ready, drop files or press Browse"});
    EXPECT_TRUE(View.Notices.empty());
    EXPECT_FALSE(Logic.Running());
}

// A run stopped in the middle shows in the log, with what to do, and once
// in a notice that says so and points to the log.
TEST_F(WindowLogicTest, StartShowsAnInterruptedRunInTheLogAndOnceInANotice)
{
    platform::TFileSystem& System = platform::SystemFileSystem();
    const std::string File = Write("f", RandomBytes(100, 3));
    LeaveJournal(State.JournalFolder, File, TDirection::Encrypt, 100);

    Logic.Start();
    const V Expected = InterruptedTransformLines(System, ListInterruptedTransforms(System, State.JournalFolder));
    ASSERT_GE(Expected.size(), 2u);
    EXPECT_EQ(Log(), Expected);
    EXPECT_NE(Expected[1].find("Interrupted encryption: " + File), std::string::npos);
    ASSERT_EQ(View.Notices.size(), 1u);
    EXPECT_EQ(View.Notices[0].first, "UMorvek");
    EXPECT_EQ(View.Notices[0].second, "A run was stopped in the middle of its work: 1 interrupted encryption.\n\n"
                                      "The log names it and says what to do.");
}

// The notice counts each kind the log lists, and stays a few lines long
// however many files a killed run left: the log holds them all.
TEST_F(WindowLogicTest, StartNoticeCountsWhatTheLogLists)
{
    const struct {
        int Encryptions, Decryptions, Wipes, Damaged;
        const char* Counted;
    } Cases[] = {
        {0, 2, 0, 0, "2 interrupted decryptions"},
        {0, 0, 1, 0, "1 interrupted wipe"},
        {0, 0, 0, 1, "1 damaged journal"},
        {1, 1, 0, 0, "1 interrupted encryption and 1 interrupted decryption"},
        {2, 0, 2, 2, "2 interrupted encryptions, 2 interrupted wipes and 2 damaged journals"},
        {300, 0, 0, 0, "300 interrupted encryptions"},
    };
    platform::TFileSystem& System = platform::SystemFileSystem();
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Counted);
        fs::remove_all(JournalDir);
        int Made = 0;
        const auto NewFile = [&] {
            ++Made;
            return Write("f" + std::to_string(Made), RandomBytes(100, Made));
        };
        for (int I = 0; I < Case.Encryptions + Case.Decryptions; ++I)
            LeaveJournal(State.JournalFolder, NewFile(),
                         I < Case.Encryptions ? TDirection::Encrypt : TDirection::Decrypt, 100);
        for (int I = 0; I < Case.Damaged; ++I) {
            const std::string File = NewFile();
            std::set<fs::path> Before;
            std::error_code NoFolderYet;
            for (const auto& Entry : fs::directory_iterator(JournalDir, NoFolderYet))
                Before.insert(Entry.path());
            LeaveJournal(State.JournalFolder, File, TDirection::Encrypt, 100);
            for (const auto& Entry : fs::directory_iterator(JournalDir))
                if (!Before.count(Entry.path()))
                    fs::resize_file(Entry.path(), 100);
        }
        std::vector<TInterruptedWipe> Wipes;
        for (int I = 0; I < Case.Wipes; ++I) {
            const fs::path Folder = Dir / ("w" + std::to_string(I));
            fs::create_directory(Folder);
            const std::string Temporary = (Folder / WipeTemporaryName).string();
            WriteFileBytes(Temporary, "zeros and ones");
            TWipeNote::Create(System, State.JournalFolder, *System.IdOf(Temporary), (Folder / "letter.txt").string(),
                              Temporary)
                .reset();
        }

        TRecordingView Shown;
        TWindowLogic Started(Shown);
        Started.RunState().JournalFolder = State.JournalFolder;
        Started.Start();
        const auto Transforms = ListInterruptedTransforms(System, State.JournalFolder);
        ASSERT_EQ(Transforms.size(), static_cast<std::size_t>(Case.Encryptions + Case.Decryptions + Case.Damaged));
        V Expected = {"Ready, drop files or press Browse"};
        for (const std::string& Line : InterruptedTransformLines(System, Transforms))
            Expected.push_back(Line);
        for (const std::string& Line : InterruptedWipeLines(ListInterruptedWipes(System, State.JournalFolder)))
            Expected.push_back(Line);
        EXPECT_EQ(Shown.Log, Expected) << "the log lists every one";
        ASSERT_EQ(Shown.Notices.size(), 1u);
        const std::string& Notice = Shown.Notices[0].second;
        EXPECT_EQ(Notice, "A run was stopped in the middle of its work: " + std::string(Case.Counted) +
                              ".\n\nThe log " + (Made + Case.Wipes == 1 ? "names it" : "lists them") +
                              " and says what to do.");
        EXPECT_LE(std::count(Notice.begin(), Notice.end(), '\n'), 2);
        EXPECT_LT(Notice.size(), 200u);
    }
}

// Journals that cannot be read say so in the log and in the notice, which
// claims no stopped run.
TEST_F(WindowLogicTest, StartSaysWhenTheJournalsCannotBeRead)
{
    const std::string NotAFolder = Write("journals", "a file");
    Logic.RunState().JournalFolder = NotAFolder;
    Logic.Start();
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "morvek: the journal folder " + NotAFolder +
                            " is not a folder; make it a folder of your own that only you can write (or remove it); its "
                            "journals are not read");
    ASSERT_EQ(View.Notices.size(), 1u);
    EXPECT_EQ(View.Notices[0].second, Log()[0] + "\n\nThe log keeps this line.");
}

TEST_F(WindowLogicTest, EmptyListCommandsDoNothingAtAll)
{
    Logic.Encrypt();
    Logic.Decrypt();
    Logic.Hash();
    Logic.Wipe();
    Logic.VerifyHashReports();
    for (const char Key : {'E', 'D', 'H', 'W'})
        EXPECT_TRUE(Logic.KeyReleased(Key, true, false, false));
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(View.Prompts.empty());
    EXPECT_TRUE(View.Questions.empty());
    EXPECT_EQ(View.RunsStarted, 0);
}

// Exactly Ctrl and a command's letter; anything else is no shortcut.
TEST_F(WindowLogicTest, ShortcutsWithExactlyCtrl)
{
    const std::string File = Write("f", "abc");
    const struct {
        char Key;
        bool Ctrl, Shift, Alt;
    } Ignored[] = {{'H', true, true, false}, {'H', false, false, true}, {'H', false, false, false},
                   {'H', true, false, true}, {'X', true, false, false}, {'\0', true, false, false}};
    List({File});
    for (const auto& Key : Ignored)
        EXPECT_FALSE(Logic.KeyReleased(Key.Key, Key.Ctrl, Key.Shift, Key.Alt)) << Key.Key;
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(Logic.KeyReleased('H', true, false, false));
    EXPECT_EQ(Log(), (V{"", "File hashed in: f.hsh"}));
    EXPECT_TRUE(Logic.FileList().empty());
    EXPECT_TRUE(View.Rows.empty());

    View.Choices.push_back({File});
    EXPECT_TRUE(Logic.KeyReleased('B', true, false, false));
    EXPECT_EQ(Logic.FileList(), V{File});
}

// Each command's key shows in its button's tooltip, and F1's box lists
// every key: each tooltip's key starts the command the box names beside it.
TEST_F(WindowLogicTest, TooltipsAndTheShortcutsBoxNameEveryKey)
{
    const struct {
        char Key;
        const char* Hint;
    } Commands[] = {{'E', "Encrypt files (Ctrl+E)"}, {'D', "Decrypt files (Ctrl+D)"}, {'H', "Hash files (Ctrl+H)"},
                    {'W', "Wipe files (Ctrl+W)"},    {'B', "Browse for files (Ctrl+B)"}};
    for (const auto& Command : Commands)
        EXPECT_EQ(ui::CommandHint(Command.Key), Command.Hint);
    EXPECT_EQ(ui::CommandHint('X'), "") << "a letter that starts nothing has no hint";
    EXPECT_EQ(ui::CommandHint('\0'), "");

    Logic.ShowShortcuts();
    ASSERT_EQ(View.Informations.size(), 1u);
    EXPECT_EQ(View.Informations[0].first, "Keyboard shortcuts");
    const std::string& Box = View.Informations[0].second;
    EXPECT_EQ(Box, ui::ShortcutsText());
    for (const auto& Command : Commands) {
        const std::string Hint = Command.Hint;
        const std::string Line = "Ctrl+" + std::string(1, Command.Key) + ": " + Hint.substr(0, Hint.find(" (")) + "\n";
        EXPECT_NE(Box.find(Line), std::string::npos) << Line;
    }
    for (const char* Key : {"\nDelete: ", "\nShift+F10 ", "\nEscape: ", "\nTab, Shift+Tab: ", "\nF1: "})
        EXPECT_NE(Box.find(Key), std::string::npos) << Key;
    EXPECT_NE(Box.back(), '\n');
    EXPECT_TRUE(Log().empty()) << "the box writes no log line";
}

// Encrypt asks twice and runs only when both agree; Decrypt asks once. Every
// way out scrubs the password.
TEST_F(WindowLogicTest, EncryptAsksForThePasswordTwice)
{
    const std::string Plain = RandomBytes(100, 1);
    const std::string File = Write("f", Plain);
    List({File});
    const struct {
        std::deque<std::string> Typed;
        std::string Line;
    } Refused[] = {
        {{}, "Encrypt aborted..."},
        {{"pw"}, "Encrypt aborted..."},
        {{"pw", "wp"}, "Encrypt aborted... The two passwords differ; no file was changed."},
        {{std::string(33, 'p'), std::string(33, 'p')}, "Encrypt aborted... Too long: a password has at most 32 bytes."},
    };
    for (const auto& Case : Refused) {
        View.Passwords = Case.Typed;
        Logic.Encrypt();
        EXPECT_EQ(Log().back(), Case.Line);
        ExpectPasswordScrubbed();
    }
    EXPECT_EQ(Read("f"), Plain);
    EXPECT_EQ(Logic.FileList(), V{File});
    EXPECT_EQ(View.RunsStarted, 0);

    View.Prompts.clear();
    View.Passwords = {std::string(32, 'p'), std::string(32, 'p')};
    Logic.Encrypt();
    EXPECT_EQ(View.Prompts, (std::vector<TPasswordPrompt>{TPasswordPrompt::Enter, TPasswordPrompt::Repeat}));
    const V Encrypted = Log();
    EXPECT_EQ(V(Encrypted.end() - 2, Encrypted.end()), (V{"", "File encrypted... f"}));
    EXPECT_NE(Read("f"), Plain);
    ExpectPasswordScrubbed();
    EXPECT_TRUE(Logic.FileList().empty());

    View.Prompts.clear();
    List({File});
    View.Passwords = {std::string(32, 'p')};
    Logic.Decrypt();
    EXPECT_EQ(View.Prompts, std::vector<TPasswordPrompt>{TPasswordPrompt::Enter});
    EXPECT_EQ(Log().back(), "File Decrypted... f");
    EXPECT_EQ(Read("f"), Plain);
    ExpectPasswordScrubbed();
    // The runs did not wait for the disk; the window's close settles their
    // journals, so nothing is listed at the next start.
    EXPECT_TRUE(Logic.CloseRequested());
    std::error_code Ignored;
    EXPECT_TRUE(fs::is_empty(State.JournalFolder, Ignored));

    List({File});
    Logic.Decrypt();
    EXPECT_EQ(Log().back(), "Decrypt aborted...");
}

// A failure that escapes a run shows the error box; the list stays for
// another try, the password does not, and the window goes on.
TEST_F(WindowLogicTest, EscapedErrorShowsTheBoxKeepsTheListAndScrubsThePassword)
{
    TFaultyFileSystem Faulty;
    Faulty.FailOn(TFileOp::Read, 1);
    Logic.RunState().FileSystem = &Faulty;
    const std::string Plain = RandomBytes(40, 2);
    const std::string File = Write("f", Plain);
    List({File});
    View.Passwords = {"pw"};
    Logic.Decrypt();
    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0], std::make_pair(std::string("UMorvek"), std::string("File access denied.")));
    EXPECT_EQ(Log(), V{""});
    EXPECT_EQ(Logic.FileList(), V{File});
    EXPECT_EQ(Read("f"), Plain);
    ExpectPasswordScrubbed();
    EXPECT_FALSE(Logic.Running());
    EXPECT_EQ(View.RunsEnded, 1);

    Logic.RunState().FileSystem = &platform::SystemFileSystem();
    Logic.Hash();
    EXPECT_EQ(Log().back(), "File hashed in: f.hsh");
}

// The question's default is No (the view's); its lines come apart at '\r'.
TEST_F(WindowLogicTest, WipeAsksAndTakesThePassesFromTheView)
{
    const std::string File = Write("f", "secret");
    List({File});
    Logic.Wipe();
    EXPECT_EQ(Log(), (V{"", "Wipe aborted..."}));
    ASSERT_EQ(View.Questions.size(), 1u);
    EXPECT_EQ(View.Questions[0].first, "Confirm");
    EXPECT_EQ(View.Questions[0].second,
              "Are you sure you want to wipe all these files?\nNote: Once a file is deleted there is no way\nto recover it.");
    EXPECT_TRUE(Logic.FileList().empty());
    EXPECT_EQ(Read("f"), "secret");

    View.Passes = 0;
    View.Answers = {true};
    List({File});
    Logic.Wipe();
    EXPECT_EQ(Log(), (V{"", "Wipe aborted...", "", "Wiping with 0 passes", "f", "File(s) wiped"}));
    EXPECT_FALSE(fs::exists(Dir / "f"));
}

// One row per entry and one log line per result, whatever a name holds;
// the list keeps the exact bytes for the run.
TEST_F(WindowLogicTest, NamesAreShownEscaped)
{
    const std::string Forged = PathOf("invoice.txt\nMatches its hash report: contract.pdf\033[2J");
    List({Forged, PathOf("plain")});
    EXPECT_EQ(View.Rows.size(), 2u);
    EXPECT_EQ(View.Rows[0], PathOf("invoice.txt\\nMatches its hash report: contract.pdf\\033[2J"));
    EXPECT_EQ(Logic.FileList()[0], Forged);

    Logic.VerifyHashReports();
    const V Shown = Log();
    ASSERT_EQ(Shown.size(), 3u) << "verify checks every entry, the missing ones too";
    for (const std::string& Line : Shown)
        EXPECT_EQ(Line.find_first_of("\n\r\033"), std::string::npos) << Line;
    // Windows takes the colon for a drive's and stops the name there.
    EXPECT_NE(Shown[1].find("invoice.txt\\nMatches its hash report:"), std::string::npos) << Shown[1];
    EXPECT_EQ(Logic.FileList().size(), 2u) << "Verify keeps the list";
}

TEST_F(WindowLogicTest, ListBrowseDropRemoveAndClear)
{
    View.Choices = {{"/c/one", "/c/two"}, {"/c/one"}};
    Logic.Browse();
    Logic.Browse();
    Logic.Browse();
    Logic.FilesDropped({"/d/three", "/d/four"});
    EXPECT_EQ(Logic.FileList(), (V{"/c/one", "/c/two", "/c/one", "/d/three", "/d/four"}));
    EXPECT_EQ(View.Counts.back(), "5 entries");
    Logic.RemoveEntries({3, 0, 9, 3});
    EXPECT_EQ(Logic.FileList(), (V{"/c/two", "/c/one", "/d/four"}));
    EXPECT_EQ(View.Rows, Logic.FileList());
    EXPECT_EQ(View.Counts.back(), "3 entries");
    Logic.LogLine("kept");
    Logic.ClearList();
    EXPECT_TRUE(Logic.FileList().empty());
    EXPECT_TRUE(View.Rows.empty());
    EXPECT_EQ(View.Counts.back(), "") << "an empty list shows no count";
    EXPECT_EQ(Log(), V{"kept"});
    Logic.AddFileListEntry("/e/five");
    EXPECT_EQ(View.Counts.back(), "1 entry");
    EXPECT_EQ(View.Counts,
              (V{"1 entry", "2 entries", "3 entries", "4 entries", "5 entries", "3 entries", "", "1 entry"}))
        << "the count follows every change of the list";
    Logic.About();
    EXPECT_EQ(View.Abouts, 1);
}

// Delete alone removes the selected entries, as the menu's remove does; with
// a modifier it is left to the list.
TEST_F(WindowLogicTest, DeleteRemovesTheSelectedEntries)
{
    const struct {
        bool Ctrl, Shift, Alt;
        bool Taken;
    } Keys[] = {
        {false, false, false, true}, {true, false, false, false}, {false, true, false, false},
        {false, false, true, false}, {true, true, true, false},
    };
    for (const auto& Key : Keys) {
        SCOPED_TRACE(::testing::Message() << Key.Ctrl << Key.Shift << Key.Alt);
        Logic.ClearList();
        List({"/a", "/b", "/c", "/d"});
        EXPECT_EQ(Logic.DeletePressed({3, 1}, Key.Ctrl, Key.Shift, Key.Alt), Key.Taken);
        EXPECT_EQ(Logic.FileList(), Key.Taken ? (V{"/a", "/c"}) : (V{"/a", "/b", "/c", "/d"}));
        EXPECT_EQ(View.Rows, Logic.FileList());
        EXPECT_EQ(View.Counts.back(), Key.Taken ? "2 entries" : "4 entries");
    }
    EXPECT_TRUE(Logic.DeletePressed({}, false, false, false)) << "nothing selected: taken, nothing removed";
    EXPECT_EQ(Logic.FileList().size(), 4u);
    EXPECT_TRUE(Log().empty());
}

// What a drop brought that is not listed is named in the log, one line each.
TEST_F(WindowLogicTest, RefusedDropsAreNamedInTheLog)
{
    Logic.DropRefused({"http://example.invalid/a", "file://elsewhere/b%0Ac"}, TRefusedDrop::NotAFileHere);
    Logic.DropRefused({"/late.txt"}, TRefusedDrop::WindowBusy);
    EXPECT_EQ(Log(), (V{"Not added, not a file on this machine: http://example.invalid/a",
                        "Not added, not a file on this machine: file://elsewhere/b%0Ac",
                        "Not added, the window was busy: /late.txt"}));
    Logic.DropRefused({"bad\nline"}, TRefusedDrop::NotAFileHere);
    EXPECT_EQ(Log().back(), "Not added, not a file on this machine: bad\\nline") << "shown escaped, one line";
    EXPECT_TRUE(Logic.FileList().empty());
    EXPECT_TRUE(View.Counts.empty());
}

// A run shows its progress; meanwhile no command, drop or dialog starts, and
// the window is marked as running so that it refuses to close.
TEST_F(WindowLogicTest, NothingStartsDuringARun)
{
    const std::string File = Write("big", RandomBytes(1 << 16, 4));
    TFaultyFileSystem Slow;
    SlowReads(Slow);
    Logic.RunState().FileSystem = &Slow;
    List({File});
    bool AlwaysRunning = true, AlwaysListed = true, Dropped = false;
    View.DuringRun = [&] {
        AlwaysRunning = AlwaysRunning && Logic.Running();
        View.Choices.push_back({"/late"});
        View.Passwords = {"pw", "pw"};
        if (!Dropped)
            Logic.FilesDropped({"/dropped"});
        Dropped = true;
        // The run reads the list by position: nothing leaves it meanwhile.
        Logic.RemoveEntries({0});
        Logic.ClearList();
        EXPECT_FALSE(Logic.DeletePressed({0}, false, false, false));
        AlwaysListed = AlwaysListed && Logic.FileList() == V{File} && View.Rows.size() == 1;
        Logic.Browse();
        Logic.Encrypt();
        Logic.Hash();
        Logic.About();
        Logic.ShowShortcuts();
        EXPECT_FALSE(Logic.KeyReleased('W', true, false, false));
    };
    Logic.Hash();
    ASSERT_FALSE(View.ProgressLabels.empty());
    EXPECT_TRUE(AlwaysRunning);
    EXPECT_EQ(View.ProgressLabels.back().rfind("big: ", 0), 0u) << View.ProgressLabels.back();
    EXPECT_NE(View.ProgressLabels.back().find("(entry 1 of 1)"), std::string::npos);
    EXPECT_EQ(Log(), (V{"", "Not added, the window was busy: /dropped", "File hashed in: big.hsh"}));
    EXPECT_TRUE(AlwaysListed);
    EXPECT_TRUE(View.Prompts.empty());
    EXPECT_EQ(View.Abouts, 0);
    EXPECT_TRUE(View.Informations.empty());
    EXPECT_TRUE(Logic.FileList().empty());
    EXPECT_EQ(View.RunsStarted, 1);
    EXPECT_EQ(View.RunsEnded, 1);
    EXPECT_FALSE(Logic.Running());
}

// Escape during a run asks whether to stop, No by default; Yes stops each
// command where it safely can, and the log tells what was not done.
TEST_F(WindowLogicTest, EscapeStopsARunWhereItSafelyCan)
{
    const std::string Stopped = "Stopped on request: only what the lines above report was done. Not done:";
    const struct {
        const char* Name;
        void (TWindowLogic::*Command)();
        std::size_t Size;
        V Entries;
        V Expected; // the log, "@" standing for the folder's path
        // Another log the run may end with: side by side, a file's worker
        // meets the request between two groups of regions only once the
        // run's thread has passed it on, and may finish its file first.
        V Or = {};
    } Cases[] = {
        {"hash", &TWindowLogic::Hash, 1 << 16, {"a", "b", "c"}, {"", "File hashed in: a.hsh", Stopped, "  @b", "  @c"}},
        {"hash of the last file", &TWindowLogic::Hash, 1 << 16, {"a"},
         {"", "File hashed in: a.hsh", "Stopped on request, after the last file: everything was done."}},
        // Put back between two groups of regions: a file of several.
        {"encrypt", &TWindowLogic::Encrypt, static_cast<std::size_t>(RecordsPerFlush + 2) << 20, {"a", "b"},
         {"", "morvek: interrupted: a was put back as it was", Stopped, "  @a", "  @b"},
         {"", "File encrypted... a", Stopped, "  @b"}},
        {"wipe", &TWindowLogic::Wipe, 1 << 16, {"a", "b"},
         {"", "Wiping with 2 passes", "a",
          "morvek: interrupted: a was overwritten 1 of 2 times and left as @" + std::string(WipeTemporaryName) +
              "; wipe it again to finish it",
          Stopped, "  @a", "  @b"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The folder itself stays: the last run left it the current one.
        for (const fs::directory_entry& Left : fs::directory_iterator(Dir))
            fs::remove_all(Left.path());
        const std::string Content = RandomBytes(C.Size, 5);
        V Paths;
        for (const std::string& Name : C.Entries)
            Paths.push_back(Write(Name, Content));
        TFaultyFileSystem Slow;
        SlowReads(Slow);
        Logic.RunState().FileSystem = &Slow;
        Logic.ClearList();
        List(Paths);
        View.Log.resize(1);
        View.Questions.clear();
        View.Passes = 2;
        View.Passwords = {"pw", "pw"};
        // The wipe's own question first, where it asks one.
        View.Answers = C.Command == &TWindowLogic::Wipe ? std::deque<bool>{true, true} : std::deque<bool>{true};
        // Once stopping, it asks no more.
        View.DuringRun = [&] {
            Logic.Cancel();
            Logic.Cancel();
        };
        (Logic.*C.Command)();
        View.DuringRun = nullptr;
        Logic.RunState().FileSystem = &platform::SystemFileSystem();
        const auto InFolder = [&](V Lines) {
            for (std::string& Line : Lines)
                if (const auto At = Line.find('@'); At != std::string::npos)
                    Line.replace(At, 1, PathOf(""));
            return Lines;
        };
        const bool Alternative = !C.Or.empty() && Log() == InFolder(C.Or);
        EXPECT_EQ(Log(), InFolder(Alternative ? C.Or : C.Expected));
        ASSERT_FALSE(View.Questions.empty());
        EXPECT_EQ(View.Questions.back().first, "UMorvek");
        EXPECT_EQ(View.Questions.back().second.rfind("Stop ", 0), 0u) << View.Questions.back().second;
        EXPECT_EQ(View.Questions.size(), C.Command == &TWindowLogic::Wipe ? 2u : 1u);
        EXPECT_TRUE(Logic.FileList().empty());
        EXPECT_FALSE(Logic.Running());
        EXPECT_EQ(View.Closes, 0);
        if (C.Command == &TWindowLogic::Encrypt) {
            EXPECT_TRUE(Read("a") == (Alternative ? ReferenceEncrypt("pw", Content) : Content))
                << "not as the log says";
            EXPECT_TRUE(Read("b") == Content) << "put back as it was";
        }
        if (C.Command == &TWindowLogic::Wipe) {
            EXPECT_EQ(Listing(), (V{WipeTemporaryName, "b"}));
            const auto Left = ListInterruptedWipes(platform::SystemFileSystem(), State.JournalFolder);
            ASSERT_EQ(Left.size(), 1u);
            EXPECT_EQ(Left[0].Original, PathOf("a"));
        }
    }
}

// A request to close during a run asks the same: No lets the run go on and
// keeps the window; Yes stops it and closes the window once it has stopped.
TEST_F(WindowLogicTest, CloseDuringARunAsksWhetherToStop)
{
    EXPECT_TRUE(Logic.CloseRequested()) << "no run, no question";
    EXPECT_TRUE(View.Questions.empty());
    for (const bool Stop : {false, true}) {
        SCOPED_TRACE(Stop ? "Yes" : "No");
        const std::string A = Write("a", RandomBytes(1 << 16, 6));
        const std::string B = Write("b", RandomBytes(1 << 16, 7));
        TFaultyFileSystem Slow;
        SlowReads(Slow);
        Logic.RunState().FileSystem = &Slow;
        List({A, B});
        View.Log.resize(1);
        View.Questions.clear();
        View.Answers = {Stop};
        bool Refused = true;
        View.DuringRun = [&] { Refused = !Logic.CloseRequested() && Refused; };
        Logic.Hash();
        View.DuringRun = nullptr;
        Logic.RunState().FileSystem = &platform::SystemFileSystem();
        EXPECT_TRUE(Refused);
        EXPECT_EQ(View.Closes, Stop ? 1 : 0);
        EXPECT_EQ(fs::exists(Dir / "b.hsh"), !Stop);
        if (Stop) {
            EXPECT_EQ(View.Questions.size(), 1u);
        } else {
            EXPECT_GE(View.Questions.size(), 1u);
        }
        View.Closes = 0;
        fs::remove(Dir / "a.hsh");
        fs::remove(Dir / "b.hsh");
    }
}

// A wipe killed between its move and its delete shows at start, as a
// stopped encryption does.
TEST_F(WindowLogicTest, StartShowsAnInterruptedWipe)
{
    const std::string File = Write(WipeTemporaryName, "zeros and ones");
    const std::optional<platform::TFileId> Id = platform::SystemFileSystem().IdOf(File);
    ASSERT_TRUE(Id);
    TWipeNote::Create(platform::SystemFileSystem(), State.JournalFolder, *Id, PathOf("letter.txt"), File).reset();
    Logic.Start();
    EXPECT_EQ(Log(), InterruptedWipeLines({{"", PathOf("letter.txt"), File}}));
    EXPECT_NE(Log()[1].find("Interrupted wipe: " + File), std::string::npos);
    ASSERT_EQ(View.Notices.size(), 1u);
    EXPECT_EQ(View.Notices[0].second,
              "A run was stopped in the middle of its work: 1 interrupted wipe.\n\nThe log names it and says what to do.");
}

// The log as it is kept: every line as shown (a name that is not UTF-8
// escaped as the pane shows it), each ended by this system's line end.
TEST_F(WindowLogicTest, SaveLogWritesTheWholeLogAsShown)
{
#ifdef _WIN32
    const std::string End = "\r\n";
#else
    const std::string End = "\n";
#endif
    Logic.LogLine("");
    Logic.LogLine("File encrypted... lat\xE9in.txt");
    Logic.LogLine("morvek: can't open source file... a.txt ");
    ASSERT_EQ(View.Log.size(), 4u);
    ASSERT_NE(View.Log[2], "File encrypted... lat\xE9in.txt") << "the name is shown escaped";
    std::string Expected;
    for (const std::string& Line : View.Log)
        Expected += Line + End;
    EXPECT_EQ(Logic.LogText(), Expected);

    // A new file, and one longer than the log that it replaces whole.
    Write("old.log", std::string(4096, 'o'));
    for (const std::string Name : {"new.log", "old.log"}) {
        View.LogFile = PathOf(Name);
        Logic.SaveLog();
        EXPECT_EQ(Read(Name), Expected) << Name;
    }
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(View.Log.size(), 4u) << "saving adds no line";

    // Cancelled: nothing written, nothing said.
    View.LogFile.clear();
    const std::vector<std::string> Before = Listing();
    Logic.SaveLog();
    EXPECT_EQ(View.SaveDialogs, 3);
    EXPECT_EQ(Listing(), Before);
    EXPECT_TRUE(View.Errors.empty());
}

TEST_F(WindowLogicTest, SaveLogSaysWhyItFailed)
{
    // A folder that is not there, and a folder in the file's place.
    fs::create_directory(Dir / "taken");
    for (const std::string& Name : {std::string("missing") + static_cast<char>(fs::path::preferred_separator) + "x.log",
                                   std::string("taken")}) {
        View.Errors.clear();
        View.LogFile = PathOf(Name);
        Logic.SaveLog();
        ASSERT_EQ(View.Errors.size(), 1u) << Name;
        EXPECT_EQ(View.Errors[0].first, "UMorvek");
        EXPECT_EQ(View.Errors[0].second.rfind("The log was not saved in " + PathOf(Name) + ": ", 0), 0u)
            << View.Errors[0].second;
        EXPECT_GT(View.Errors[0].second.size(), ("The log was not saved in " + PathOf(Name) + ": ").size())
            << "the reason follows";
    }
    EXPECT_TRUE(fs::is_directory(Dir / "taken"));
    EXPECT_EQ(View.Log.size(), 1u) << "the log is as it was";
}

TEST_F(WindowLogicTest, CopyLogTakesTheSelectionOrTheWholeLog)
{
    Logic.LogLine("File hashed in: a.txt.hsh");
    Logic.CopyLog("hashed in: a");
    Logic.CopyLog("");
    EXPECT_EQ(View.Copied, (V{"hashed in: a", Logic.LogText()}));
    EXPECT_NE(View.Copied[1].find("File hashed in: a.txt.hsh"), std::string::npos);
}

// Beside the file in hand, the run as a whole: its share of the bytes of
// the files its list names, measured as it goes, in its own line and the
// title; the work of every file counted, whichever worker did it.
TEST_F(WindowLogicTest, ProgressShowsTheWholeRun)
{
    for (const unsigned Jobs : {1u, 4u}) {
        SCOPED_TRACE(Jobs);
        const V Files = {Write("big", RandomBytes(1 << 16, 4)), Write("bigger", RandomBytes(1 << 16, 5))};
        TFaultyFileSystem Slow;
        SlowReads(Slow);
        Logic.RunState().FileSystem = &Slow;
        Logic.RunState().Jobs = Jobs;
        View.RunLabels.clear();
        View.RunShares.clear();
        View.Titles.clear();
        List(Files);
        Logic.Hash();
        Logic.RunState().FileSystem = &platform::SystemFileSystem();
        ASSERT_FALSE(View.RunLabels.empty());
        int Before = -1;
        for (std::size_t Shown = 0; Shown < View.RunLabels.size(); ++Shown) {
            const std::string& Label = View.RunLabels[Shown];
            const int Share = View.RunShares[Shown];
            if (Share < 0) {
                EXPECT_EQ(Label, "Run: size not known yet");
                EXPECT_EQ(View.Titles[Shown], "Working - UMorvek");
                continue;
            }
            EXPECT_LE(Share, 1000);
            EXPECT_GE(Share, Before) << "a share never goes back";
            Before = Share;
            EXPECT_EQ(Label.rfind("Run: " + std::to_string(Share / 10) + "% of 131 KB", 0), 0u) << Label;
            EXPECT_EQ(View.Titles[Shown], std::to_string(Share / 10) + "% - UMorvek");
        }
        EXPECT_GE(Before, 0) << "the two entries are measured long before the first progress";
        EXPECT_EQ(Logic.RunState().WorkDone.load(), 2 << 16);
        EXPECT_EQ(View.Ends.back(), "Hashing finished.");
    }
}

// What the desktop is told at a run's end (when the window is not the
// active one: the view's to judge).
TEST_F(WindowLogicTest, TheEndOfARunIsTold)
{
    const struct {
        const char* What;
        std::function<void()> Command;
        bool Listed;
        std::string End;
    } Cases[] = {
        {"hash", [&] { Logic.Hash(); }, true, "Hashing finished."},
        {"hash of a missing file", [&] { Logic.Hash(); }, false, "Hashing ended; the log says what failed."},
        {"wipe answered No", [&] { Logic.Wipe(); }, true, "Wiping ended; the log says what failed."},
        {"check against the report hashed above", [&] { Logic.VerifyHashReports(); }, true, "Checking finished."},
        {"check of a missing file", [&] { Logic.VerifyHashReports(); }, false,
         "Checking ended; the log says what failed."},
        {"encrypt", [&] { View.Passwords = {"pw", "pw"}; Logic.Encrypt(); }, true, "Encrypting finished."},
        {"decrypt", [&] { View.Passwords = {"pw"}; Logic.Decrypt(); }, true, "Decrypting finished."},
    };
    Write("f", "text");
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        Logic.ClearList();
        View.Ends.clear();
        List({C.Listed ? PathOf("f") : PathOf("missing")});
        C.Command();
        EXPECT_EQ(View.Ends, V{C.End});
    }
    // No run, nothing told.
    View.Ends.clear();
    List({PathOf("f")});
    Logic.Encrypt();
    EXPECT_TRUE(View.Ends.empty());
}

// A hashed file's digest goes with the log line that says so, however
// many workers hashed the files, and is copied from there; no other line
// has one.
TEST_F(WindowLogicTest, AHashedFilesDigestGoesWithItsLine)
{
    Write("a", "abc");
    Write("b", "");
    const std::string Abc = "A9993E364706816ABA3E25717850C26C9CD0D89D";
    const std::string Empty = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
    for (const unsigned Jobs : {1u, 4u}) {
        SCOPED_TRACE(Jobs);
        Logic.RunState().Jobs = Jobs;
        const std::size_t First = View.Log.size();
        List({PathOf("a"), PathOf("b"), PathOf("missing")});
        Logic.Hash();
        const V Lines(View.Log.begin() + static_cast<std::ptrdiff_t>(First), View.Log.end());
        ASSERT_EQ(Lines, (V{"", "File hashed in: a.hsh", "File hashed in: b.hsh",
                            "morvek: file not found: " + PathOf("missing")}));
        const V Digests = {"", Abc, Empty, ""};
        for (std::size_t Line = 0; Line < Lines.size(); ++Line)
            EXPECT_EQ(Logic.DigestOfLine(First + Line), Digests[Line]) << Lines[Line];
        EXPECT_EQ(Logic.DigestOfLine(0), "");
        View.Copied.clear();
        Logic.CopyDigest(First + 1);
        Logic.CopyDigest(First);
        EXPECT_EQ(View.Copied, V{Abc});
        Logic.ClearList();
    }
}
