#include "ui/WindowLogic.h"

#include <algorithm>
#include <cstdio>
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
// The commands that Ctrl and a letter start, released, with the hint of
// each one's button.
constexpr struct {
    char Key;
    const char* Hint;
    void (TWindowLogic::*Command)();
} CommandKeys[] = {
    {'E', "Encrypt files", &TWindowLogic::Encrypt}, {'D', "Decrypt files", &TWindowLogic::Decrypt},
    {'H', "Hash files", &TWindowLogic::Hash},       {'W', "Wipe files", &TWindowLogic::Wipe},
    {'B', "Browse for files", &TWindowLogic::Browse},
};
// The keys that are no command's, as F1 lists them after the commands'.
constexpr const char* OtherKeys[] = {
    "Delete: remove the selected entries from the list",
    "Shift+F10 or the menu key: the menu of the list or of the log",
    "Escape: stop the run in progress",
    "Tab, Shift+Tab: from control to control; after the log come Minimize and Close",
    "Space or Enter: press the button that has the focus",
    "F1: these shortcuts",
};
// Repaint a few times a second: enough to show life, too rare to slow the work.
constexpr std::chrono::milliseconds ProgressInterval(100);
// The time left is told once the run has gone on long enough for its pace
// to mean something.
constexpr std::chrono::seconds PaceKnownAfter(2);

// "950 bytes", "9.5 MB", "95 MB", "1.9 GB".
std::string SizeText(int64_t Bytes)
{
    if (Bytes < 1000)
        return std::to_string(Bytes) + " bytes";
    constexpr const char* Units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double Size = static_cast<double>(Bytes) / 1000;
    std::size_t Unit = 0;
    while (Size >= 999.5 && Unit + 1 < std::size(Units)) {
        Size /= 1000;
        ++Unit;
    }
    char Text[32];
    std::snprintf(Text, sizeof Text, Size < 9.95 ? "%.1f %s" : "%.0f %s", Size, Units[Unit]);
    return Text;
}

// "0:07", "12:34", "1:02:03".
std::string DurationText(int64_t Seconds)
{
    char Text[32];
    if (Seconds < 3600)
        std::snprintf(Text, sizeof Text, "%lld:%02lld", static_cast<long long>(Seconds / 60),
                      static_cast<long long>(Seconds % 60));
    else
        std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", static_cast<long long>(Seconds / 3600),
                      static_cast<long long>(Seconds / 60 % 60), static_cast<long long>(Seconds % 60));
    return Text;
}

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

std::string CommandHint(char Key)
{
    for (const auto& Each : CommandKeys)
        if (Each.Key == Key)
            return std::string(Each.Hint) + " (Ctrl+" + Key + ")";
    return {};
}

std::string ShortcutsText()
{
    std::string Text;
    for (const auto& Each : CommandKeys)
        Text += std::string("Ctrl+") + Each.Key + ": " + Each.Hint + "\n";
    for (const char* Line : OtherKeys)
        Text += std::string(Line) + "\n";
    Text.pop_back();
    return Text;
}

TWindowLogic::TWindowLogic(TWindowView& View) : View(View)
{
    State.ConfirmWipe = [this](const std::string& Title, const std::string& Message) {
        std::string Lines = Message;
        std::replace(Lines.begin(), Lines.end(), '\r', '\n');
        return this->View.AskYesNo(Title, Lines);
    };
    State.AlertBeep = [this] { this->View.Beep(); };
    State.Log = [this](const std::string& Line) {
        LogLine(Line);
        NoteRunLine();
    };
    State.OnProgress = [this](const TProgress& Progress) { ShowProgress(Progress); };
    State.OnDigest = [this](const std::string& Digest) { NoteDigest(Digest); };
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
    ++Lines;
    View.AppendLogLine(Shown);
}

// A file's lines come one after another, the file named by the run's
// progress as each is logged; its digest is handed over at its turn, after
// its lines when it was worked on where the run is, before them when a
// worker did it.
void TWindowLogic::NoteRunLine()
{
    const TProgress& Now = State.Progress;
    if (!LastFile || LastFile->Entry != Now.Entry || LastFile->Match != Now.Match)
        LastFile = TFileLines{Now.Entry, Now.Match, Lines - 1, {}};
    if (!LastFile->Digest.empty())
        Digests[Lines - 1] = LastFile->Digest;
}

void TWindowLogic::NoteDigest(const std::string& Digest)
{
    const TProgress& Now = State.Progress;
    if (!LastFile || LastFile->Entry != Now.Entry || LastFile->Match != Now.Match)
        LastFile = TFileLines{Now.Entry, Now.Match, Lines, {}};
    LastFile->Digest = Digest;
    for (std::size_t Line = LastFile->First; Line < Lines; ++Line)
        Digests[Line] = Digest;
}

std::string TWindowLogic::DigestOfLine(std::size_t Line) const
{
    const auto Found = Digests.find(Line);
    return Found == Digests.end() ? std::string() : Found->second;
}

void TWindowLogic::CopyDigest(std::size_t Line)
{
    if (const std::string Digest = DigestOfLine(Line); !Digest.empty())
        View.CopyText(Digest);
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

TWindowLogic::TRunOutline TWindowLogic::OutlineOf(TOperationKind Kind, int32_t PassCount)
{
    switch (Kind) {
    case opEncrypt: return {platform::TSearchKind::Files, 1, "Encrypting"};
    case opDecrypt: return {platform::TSearchKind::Files, 1, "Decrypting"};
    case opHash: return {platform::TSearchKind::Files, 1, "Hashing"};
    case opWipe: break;
    }
    // Each pass overwrites every byte three times, and says so.
    return {platform::TSearchKind::WipeFiles, 3 * int64_t{std::max(PassCount, 0)}, "Wiping"};
}

bool TWindowLogic::Run(const std::function<void(TRunState&)>& Operation, const TRunOutline& What,
                       const std::string& Question, bool PutBack)
{
    State.FileList = Entries;
    State.PassCount = View.PassCount();
    State.StopRequested = false;
    State.PutBackRequested = false;
    State.PauseRequested = false;
    State.WorkDone = 0;
    StopQuestion = Question;
    PutBackOnStop = PutBack;
    Outline = What;
    LastFile.reset();
    bool Whole = true;
    try {
        const TRunScope Scope(View, Running_);
        LastProgress = std::chrono::steady_clock::now();
        PaceFrom.reset();
        // Searched beside the run, and given up with it.
        struct TMeasureScope {
            std::unique_ptr<TListMeasure>& Measure;
            ~TMeasureScope() { Measure.reset(); }
        } MeasureScope{Measure};
        Measure = std::make_unique<TListMeasure>(*State.FileSystem, State.FileList, Outline.Search);
        Operation(State);
    } catch (const std::exception& Error) {
        View.TellRunEnded(EndOfRun(false));
        View.ShowError(ProgramTitle, WithFullStop(MessageOf(Error)));
        Whole = false;
    }
    if (State.StopRequested && Whole)
        LogWhatWasNotDone();
    if (Whole)
        View.TellRunEnded(EndOfRun(true));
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
    const auto Asked = std::chrono::steady_clock::now();
    const bool Stop = View.AskYesNo(ProgramTitle, StopQuestion);
    // Nothing moved while the question was open.
    if (PaceFrom)
        PaceFrom->Since += std::chrono::steady_clock::now() - Asked;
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
    // Each run settled its own journals at its end.
    if (!Running_)
        return true;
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
    if (Run([Kind](TRunState& Run) { RunOperation(Run, Kind); }, OutlineOf(Kind, View.PassCount()), Question, false))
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
    if (Run([Kind](TRunState& Run) { RunOperation(Run, Kind); }, OutlineOf(Kind, View.PassCount()),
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

void TWindowLogic::ShowShortcuts()
{
    if (!Running_)
        View.ShowInformation(ShortcutsTitle, ShortcutsText());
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
    // A check reads each listed file whole, its report beside it.
    Run(VerifyListedFiles, {platform::TSearchKind::Files, 1, "Checking"}, VerifyStopQuestion, false);
}

bool TWindowLogic::KeyReleased(char Key, bool Ctrl, bool Shift, bool Alt)
{
    if (!Ctrl || Shift || Alt || Running_)
        return false;
    for (const auto& Each : CommandKeys)
        if (Each.Key == Key) {
            (this->*Each.Command)();
            return true;
        }
    return false;
}

void TWindowLogic::ShowProgress(const TProgress& Progress)
{
    const auto Now = std::chrono::steady_clock::now();
    // The pace is of the work alone, never of the questions before it.
    if (!PaceFrom)
        PaceFrom = TPace{Now, State.WorkDone.load(std::memory_order_relaxed)};
    if (Now - LastProgress < ProgressInterval)
        return;
    LastProgress = Now;
    const int64_t Permille = Progress.Total > 0 ? Progress.Done * 1000 / Progress.Total : 1000;
    std::string Label = ShownSafely(Progress.File) + ": " + std::to_string(Permille / 10) + "%";
    if (Progress.Passes > 0)
        Label += ", pass " + std::to_string(Progress.Pass) + " of " + std::to_string(Progress.Passes);
    Label += " (entry " + std::to_string(Progress.Entry + 1) + " of " + std::to_string(Progress.Entries) + ")";
    ShowRunProgress();
    View.ShowProgress(Label, static_cast<int>(Permille));
}

void TWindowLogic::ShowRunProgress()
{
    std::string Label = "Run: ";
    int64_t Permille = -1;
    if (const std::optional<int64_t> Bytes = Measure ? Measure->Total() : std::nullopt; !Bytes) {
        Label += "size not known yet";
    } else {
        const int64_t Work = *Bytes * Outline.WorkPerByte;
        const int64_t Done = std::min(State.WorkDone.load(std::memory_order_relaxed), Work);
        Permille = Work > 0 ? Done * 1000 / Work : 1000;
        Label += std::to_string(Permille / 10) + "% of " + SizeText(*Bytes);
        const auto Elapsed = std::chrono::steady_clock::now() - PaceFrom->Since;
        const int64_t Paced = Done - PaceFrom->Done;
        if (Elapsed >= PaceKnownAfter && Paced > 0 && Done < Work) {
            const double Seconds = std::chrono::duration<double>(Elapsed).count();
            const double Left = Seconds * static_cast<double>(Work - Done) / static_cast<double>(Paced);
            Label += ", " + DurationText(static_cast<int64_t>(Left + 0.5)) + " left";
        }
    }
    const std::string Title =
        (Permille >= 0 ? std::to_string(Permille / 10) + "%" : std::string("Working")) + " - " + ProgramTitle;
    View.ShowRunProgress(Label, static_cast<int>(Permille), Title);
}

std::string TWindowLogic::EndOfRun(bool Whole) const
{
    if (!Whole)
        return Outline.Name + " stopped with an error.";
    if (State.StopRequested)
        return Outline.Name + " stopped on request.";
    if (State.FailureLogged)
        return Outline.Name + " ended; the log says what failed.";
    return Outline.Name + " finished.";
}

} // namespace umorvek::ui
