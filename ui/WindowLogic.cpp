#include "ui/WindowLogic.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "journal/Journal.h"
#include "operations/Recovery.h"
#include "operations/RunOperation.h"
#include "operations/ShownText.h"
#include "operations/Verify.h"
#include "operations/WipeNote.h"

namespace umorvek::ui {

namespace {

constexpr std::size_t FillerLength = 125;
// The question Escape or a request to close asks during a run, per command.
constexpr char EncryptStopQuestion[] =
    "Stop encrypting?\n\nThe file in hand is put back as it was; the files after it are not touched.";
constexpr char DecryptStopQuestion[] =
    "Stop decrypting?\n\nThe file in hand is put back as it was; the files after it are not touched.";
constexpr char HashStopQuestion[] = "Stop hashing?\n\nThe file in hand is hashed first; the files after it are not.";
constexpr char VerifyStopQuestion[] =
    "Stop checking?\n\nThe file in hand is checked first; the files after it are not.";
constexpr char WipeStopQuestion[] =
    "Stop wiping?\n\nThe pass in hand is finished first, and the file stays under the wipe's temporary name, "
    "to be wiped again; the files after it are not touched.";
// Repaint a few times a second: enough to show life, too rare to slow the work.
constexpr std::chrono::milliseconds ProgressInterval(100);

// "1 entry", "2 entries".
std::string Counted(std::size_t Count, const std::string& One, const std::string& Many)
{
    return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// "a", "a and b", "a, b and c".
std::string Joined(const std::vector<std::string>& Parts)
{
    std::string Text;
    for (std::size_t Part = 0; Part < Parts.size(); ++Part) {
        if (Part > 0)
            Text += Part + 1 == Parts.size() ? " and " : ", ";
        Text += Parts[Part];
    }
    return Text;
}

// The notice at start: how many of each kind, never the list itself, which
// can be hundreds of files long and is in the log.
std::string InterruptedNotice(const std::vector<TInterruptedTransform>& Transforms, std::size_t Wipes)
{
    std::size_t Encryptions = 0, Decryptions = 0, Damaged = 0;
    for (const TInterruptedTransform& Stopped : Transforms) {
        if (!Stopped.Damaged.empty())
            ++Damaged;
        else if (Stopped.Header.Direction == TDirection::Encrypt)
            ++Encryptions;
        else
            ++Decryptions;
    }
    std::vector<std::string> Kinds;
    if (Encryptions > 0)
        Kinds.push_back(Counted(Encryptions, "interrupted encryption", "interrupted encryptions"));
    if (Decryptions > 0)
        Kinds.push_back(Counted(Decryptions, "interrupted decryption", "interrupted decryptions"));
    if (Wipes > 0)
        Kinds.push_back(Counted(Wipes, "interrupted wipe", "interrupted wipes"));
    if (Damaged > 0)
        Kinds.push_back(Counted(Damaged, "damaged journal", "damaged journals"));
    const bool One = Transforms.size() + Wipes == 1;
    return "A run was stopped in the middle of its work: " + Joined(Kinds) + ".\n\n" +
           (One ? "The log names it and says what to do." : "The log lists them and says what to do.");
}

// Overwrites and empties a password in the dialog's field and in its
// locked text however the command ends: a secret is never kept longer than
// its run, an error box or a cancelled dialog included.
class TPasswordScrub {
public:
    TPasswordScrub(TWindowView& View, TSecretText& Password, TSecretText& Repeated)
        : View(View), Password(Password), Repeated(Repeated)
    {
    }
    TPasswordScrub(const TPasswordScrub&) = delete;
    TPasswordScrub& operator=(const TPasswordScrub&) = delete;
    ~TPasswordScrub()
    {
        View.SetPasswordField(std::string(FillerLength, 'x'));
        Password.clear();
        Repeated.clear();
        View.SetPasswordField({});
    }

private:
    TWindowView& View;
    TSecretText& Password;
    TSecretText& Repeated;
};

// Marks the window as running for as long as a run lasts, however it ends.
class TRunScope {
public:
    TRunScope(TWindowView& View, bool& Running) : View(View), Running(Running)
    {
        Running = true;
        View.RunStarted();
    }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;
    ~TRunScope()
    {
        View.RunEnded();
        Running = false;
    }

private:
    TWindowView& View;
    bool& Running;
};

} // namespace

TWindowLogic::TWindowLogic(TWindowView& View) : View(View)
{
    State.Log = [this](const std::string& Line) { LogLine(Line); };
    State.ConfirmWipe = [this](const std::string& Title, const std::string& Message) {
        std::string Lines = Message;
        std::replace(Lines.begin(), Lines.end(), '\r', '\n');
        return this->View.AskYesNo(Title, Lines);
    };
    State.AlertBeep = [this] { this->View.Beep(); };
    State.OnProgress = [this](const TProgress& Progress) { ShowProgress(Progress); };
    AppendShown(ReadyLine);
}

void TWindowLogic::Start()
{
    platform::TFileSystem& FileSystem = *State.FileSystem;
    std::vector<TInterruptedTransform> Transforms;
    std::vector<TInterruptedWipe> Wipes;
    std::vector<std::string> Lines;
    if (const std::string Untrusted = UntrustedJournalFolder(FileSystem, State.JournalFolder); !Untrusted.empty()) {
        const std::string Line = "morvek: " + Untrusted;
        LogLine(Line);
        View.ShowNotice(ProgramTitle, ShownSafely(Line) + "\n\nThe log keeps this line.");
        return;
    }
    try {
        Transforms = ListInterruptedTransforms(FileSystem, State.JournalFolder);
        Lines = InterruptedTransformLines(FileSystem, Transforms);
        Wipes = ListInterruptedWipes(FileSystem, State.JournalFolder);
        for (std::string& Line : InterruptedWipeLines(Wipes))
            Lines.push_back(std::move(Line));
    } catch (const platform::TIoError& Error) {
        const std::string Line = "morvek: can't read the journals in " + State.JournalFolder + ": " + Error.what();
        LogLine(Line);
        View.ShowNotice(ProgramTitle, ShownSafely(Line) + "\n\nThe log keeps this line.");
        return;
    }
    if (Lines.empty())
        return;
    for (const std::string& Line : Lines)
        LogLine(Line);
    // The log pane is small: what must not be missed also shows in a box,
    // as a count, so that the box fits on any screen.
    View.ShowNotice(ProgramTitle, InterruptedNotice(Transforms, Wipes.size()));
}

void TWindowLogic::AddFileListEntry(const std::string& Path)
{
    Entries.push_back(Path);
    View.AddListRow(ShownSafely(Path));
    ShowEntryCount();
}

void TWindowLogic::ShowEntryCount()
{
    View.ShowEntryCount(Entries.empty() ? std::string() : Counted(Entries.size(), "entry", "entries"));
}

void TWindowLogic::LogLine(const std::string& Line) { AppendShown(ShownSafely(Line)); }

void TWindowLogic::AppendShown(const std::string& Shown)
{
    Log += Shown;
    Log += '\n';
    View.AppendLogLine(Shown);
}

std::string TWindowLogic::LogText() const
{
#ifdef _WIN32
    std::string Text;
    Text.reserve(Log.size() + static_cast<std::size_t>(std::count(Log.begin(), Log.end(), '\n')));
    for (const char Byte : Log) {
        if (Byte == '\n')
            Text += '\r';
        Text += Byte;
    }
    return Text;
#else
    return Log;
#endif
}

void TWindowLogic::CopyLog(const std::string& Selected) { View.CopyText(Selected.empty() ? LogText() : Selected); }

void TWindowLogic::SaveLog()
{
    std::string Path;
    if (!View.ChooseLogFile(Path))
        return;
    const std::string Text = LogText();
    try {
        const std::unique_ptr<platform::TFile> File = State.FileSystem->CreateAlways(Path);
        File->Write(Text.data(), Text.size());
        File->Close();
    } catch (const platform::TIoError& Error) {
        View.ShowError(ProgramTitle, "The log was not saved in " + ShownSafely(Path) + ": " + Error.what());
    }
}

void TWindowLogic::ClearList()
{
    // The run in progress reads the list by position.
    if (Running_)
        return;
    Entries.clear();
    View.ClearListRows();
    ShowEntryCount();
}

void TWindowLogic::RemoveEntries(std::vector<std::size_t> Rows)
{
    // The run in progress reads the list by position.
    if (Running_)
        return;
    // From the last, so that each row still names the entry it named.
    std::sort(Rows.begin(), Rows.end());
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    for (auto Row = Rows.rbegin(); Row != Rows.rend(); ++Row) {
        if (*Row >= Entries.size())
            continue;
        Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(*Row));
        View.RemoveListRow(*Row);
    }
    ShowEntryCount();
}

bool TWindowLogic::DeletePressed(std::vector<std::size_t> SelectedRows, bool Ctrl, bool Shift, bool Alt)
{
    if (Ctrl || Shift || Alt || Running_)
        return false;
    RemoveEntries(std::move(SelectedRows));
    return true;
}

void TWindowLogic::FilesDropped(const std::vector<std::string>& Files)
{
    // The run works on the list as it was when it began.
    if (Running_) {
        DropRefused(Files, TRefusedDrop::WindowBusy);
        return;
    }
    for (const std::string& File : Files)
        AddFileListEntry(File);
}

void TWindowLogic::DropRefused(const std::vector<std::string>& Items, TRefusedDrop Why)
{
    const std::string Reason = Why == TRefusedDrop::NotAFileHere ? "Not added, not a file on this machine: "
                                                                 : "Not added, the window was busy: ";
    for (const std::string& Item : Items)
        LogLine(Reason + Item);
}

bool TWindowLogic::Run(const std::function<void(TRunState&)>& Operation, const std::string& Question, bool PutBack)
{
    State.FileList = Entries;
    State.PassCount = View.PassCount();
    State.StopRequested = false;
    State.PutBackRequested = false;
    State.PauseRequested = false;
    StopQuestion = Question;
    PutBackOnStop = PutBack;
    bool Whole = true;
    try {
        const TRunScope Scope(View, Running_);
        LastProgress = std::chrono::steady_clock::now();
        Operation(State);
    } catch (const std::exception& Error) {
        View.ShowError(ProgramTitle, WithFullStop(MessageOf(Error)));
        Whole = false;
    }
    if (State.StopRequested && Whole)
        LogWhatWasNotDone();
    if (CloseWhenStopped) {
        CloseWhenStopped = false;
        View.CloseWindow();
    }
    return Whole;
}

bool TWindowLogic::AskToStop()
{
    if (!Running_ || AskingToStop || State.StopRequested)
        return false;
    // The run waits while the question is open: it asks from the progress
    // callback, between two pieces of work.
    // Files in the workers' hands wait too, at their next group of pages,
    // so that the answer finds them as the question says.
    AskingToStop = true;
    State.PauseRequested = true;
    const bool Stop = View.AskYesNo(ProgramTitle, StopQuestion);
    AskingToStop = false;
    if (Stop) {
        State.PutBackRequested = PutBackOnStop;
        State.StopRequested = true;
    }
    State.PauseRequested = false;
    return Stop;
}

void TWindowLogic::Cancel() { AskToStop(); }

bool TWindowLogic::CloseRequested()
{
    if (!Running_) {
        // What stays is listed, with what to do, at the next start.
        if (!State.JournalFolder.empty())
            if (const std::size_t Left = SettleFinishedJournals(*State.FileSystem, State.JournalFolder,
                                                                State.JournalKeyIterations))
                State.FailureLine("morvek: " + JournalsLeft(State.JournalFolder, Left));
        return true;
    }
    // Closing in the middle of a file would leave it half done: the window
    // goes once the run has stopped where it safely can.
    if (AskingToStop)
        return false;
    if (State.StopRequested || AskToStop())
        CloseWhenStopped = true;
    return false;
}

void TWindowLogic::LogWhatWasNotDone()
{
    const TProgress& Reached = State.Progress;
    const bool LastEntryDone =
        Reached.Entry + 1 == Entries.size() && Reached.Matches > 0 && Reached.Match >= Reached.Matches;
    if (Reached.Entry >= Entries.size() || LastEntryDone) {
        LogLine("Stopped on request, after the last file: everything was done.");
        return;
    }
    LogLine("Stopped on request: only what the lines above report was done. Not done:");
    for (std::size_t Position = Reached.Entry; Position < Entries.size(); ++Position) {
        std::string Line = "  " + State.ShownEntry(Position);
        // Of a pattern, the files before this one are done.
        if (Position == Reached.Entry && Reached.Match > 0 && Reached.Match < Reached.Matches && !Reached.File.empty())
            Line += " (from " + Reached.File + " on)";
        LogLine(Line);
    }
}

void TWindowLogic::RunCommand(TOperationKind Kind)
{
    if (Entries.empty() || Running_)
        return;
    LogLine("");
    const std::string Question = Kind == opWipe ? WipeStopQuestion : HashStopQuestion;
    if (Run([Kind](TRunState& Run) { RunOperation(Run, Kind); }, Question, false))
        ClearList();
}

void TWindowLogic::PasswordCommand(TOperationKind Kind, const std::string& AbortedLine, bool AskTwice)
{
    if (Entries.empty() || Running_)
        return;
    TSecretText Repeated;
    const TPasswordScrub Scrub(View, State.ActivePassword, Repeated);
    if (!View.AskPassword(TPasswordPrompt::Enter, State.ActivePassword) ||
        (AskTwice && !View.AskPassword(TPasswordPrompt::Repeat, Repeated))) {
        LogLine(AbortedLine);
        return;
    }
    // The dialog refuses these already; no file is touched whatever a view lets through.
    if (State.ActivePassword.size() > MaxPasswordBytes) {
        LogLine(AbortedLine + " " + PasswordTooLong);
        return;
    }
    // One typo would lock the files under a password nobody knows.
    if (AskTwice && Repeated != State.ActivePassword) {
        LogLine(AbortedLine + " The two passwords differ; no file was changed.");
        return;
    }
    LogLine("");
    if (Run([Kind](TRunState& Run) { RunOperation(Run, Kind); },
            Kind == opEncrypt ? EncryptStopQuestion : DecryptStopQuestion, true))
        ClearList();
}

void TWindowLogic::Encrypt() { PasswordCommand(opEncrypt, "Encrypt aborted...", true); }
void TWindowLogic::Decrypt() { PasswordCommand(opDecrypt, "Decrypt aborted...", false); }
void TWindowLogic::Hash() { RunCommand(opHash); }
void TWindowLogic::Wipe() { RunCommand(opWipe); }

void TWindowLogic::About()
{
    if (!Running_)
        View.ShowAbout();
}

void TWindowLogic::Browse()
{
    if (Running_)
        return;
    std::vector<std::string> Chosen;
    if (!View.ChooseFiles(Chosen))
        return;
    for (const std::string& File : Chosen)
        AddFileListEntry(File);
}

// Checking changes no file, so the list stays for whatever comes next.
void TWindowLogic::VerifyHashReports()
{
    if (Entries.empty() || Running_)
        return;
    LogLine("");
    Run(VerifyListedFiles, VerifyStopQuestion, false);
}

bool TWindowLogic::KeyReleased(char Key, bool Ctrl, bool Shift, bool Alt)
{
    if (!Ctrl || Shift || Alt || Running_)
        return false;
    switch (Key) {
    case 'E': Encrypt(); return true;
    case 'D': Decrypt(); return true;
    case 'H': Hash(); return true;
    case 'W': Wipe(); return true;
    case 'B': Browse(); return true;
    default: return false;
    }
}

void TWindowLogic::ShowProgress(const TProgress& Progress)
{
    const auto Now = std::chrono::steady_clock::now();
    if (Now - LastProgress < ProgressInterval)
        return;
    LastProgress = Now;
    const int64_t Permille = Progress.Total > 0 ? Progress.Done * 1000 / Progress.Total : 1000;
    std::string Label = ShownSafely(Progress.File) + ": " + std::to_string(Permille / 10) + "%";
    if (Progress.Passes > 0)
        Label += ", pass " + std::to_string(Progress.Pass) + " of " + std::to_string(Progress.Passes);
    Label += " (entry " + std::to_string(Progress.Entry + 1) + " of " + std::to_string(Progress.Entries) + ")";
    View.ShowProgress(Label, static_cast<int>(Permille));
}

} // namespace umorvek::ui
