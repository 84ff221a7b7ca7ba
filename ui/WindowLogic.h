#pragma once
// What the main window, the password dialog and the About box do, whatever
// toolkit draws them: the commands and their shortcuts, the list and the log,
// the password flow and its scrub, the wipe question, the error box, progress,
// no input and no close during a run, the drops it refuses, the interrupted
// runs at start. It owns the run state and binds it to its view
// (ui/WindowView.h).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "run/ListExpansion.h"
#include "run/RunState.h"
#include "ui/WindowView.h"

namespace umorvek::ui {

// The program's title: task bars, the error box, the notice at start.
inline constexpr char ProgramTitle[] = "UMorvek";
inline constexpr char ReadyLine[] = "Ready, drop files or press Browse";
// The cipher takes keys of 1 to 32 bytes; the dialog refuses a longer
// password with this reason, before any file is touched.
inline constexpr std::size_t MaxPasswordBytes = 32;
inline constexpr char PasswordTooLong[] = "Too long: a password has at most 32 bytes.";

// A command button's tooltip: its hint and the key that does the same,
// "Encrypt files (Ctrl+E)"; Key is the letter pressed with Ctrl.
std::string CommandHint(char Key);
// What F1 shows: every key the window takes and what it does, one a line.
inline constexpr char ShortcutsTitle[] = "Keyboard shortcuts";
std::string ShortcutsText();

// Why something dropped on the list was not added to it.
enum class TRefusedDrop {
    // A link to another machine's file, or to no file at all.
    NotAFileHere,
    // Dropped during a run, or while a dialog held the window.
    WindowBusy,
};

class TWindowLogic {
public:
    // The log starts with the ready line.
    explicit TWindowLogic(TWindowView& View);
    TWindowLogic(const TWindowLogic&) = delete;
    TWindowLogic& operator=(const TWindowLogic&) = delete;

    // At start: the encryptions, decryptions and wipes stopped in the
    // middle, and what to do about each, below the ready line; a notice
    // says how many there are and points to the log.
    void Start();

    // The commands.
    void Encrypt();
    void Decrypt();
    void Hash();
    void Wipe();
    void About();
    // F1: the box that lists the keys (ShortcutsText).
    void ShowShortcuts();
    void Browse();
    void ClearList();
    void VerifyHashReports();
    // The entries at these rows, in any order, leave the list.
    void RemoveEntries(std::vector<std::size_t> Rows);
    // The Delete key pressed in the list with exactly these modifiers, these
    // rows selected: alone, it removes them as the menu's remove does. True
    // when it was taken.
    bool DeletePressed(std::vector<std::size_t> SelectedRows, bool Ctrl, bool Shift, bool Alt);
    // A drop on the list: its files are added; during a run none is, and
    // each is named in the log.
    void FilesDropped(const std::vector<std::string>& Files);
    // What a drop brought that is not added: one log line each, naming it.
    void DropRefused(const std::vector<std::string>& Items, TRefusedDrop Why);
    // The Escape key: during a run, asks whether to stop it (No by
    // default). Encrypt and Decrypt then stop after putting the file in hand
    // back as it was, Hash and Verify after the file in hand, Wipe after the
    // pass in hand; the log says what was not done.
    void Cancel();
    // A request to close the window: true when it may close now. During a
    // run it asks as Cancel does, and Yes closes the window once the run has
    // stopped. The window's runs leave their finished files' journals to the
    // next run and do not wait for the disk; before the window goes, they are
    // settled by one flush of each file system.
    bool CloseRequested();
    // A key released with exactly these modifiers (Key an upper-case letter
    // or anything else); true when it started a command.
    bool KeyReleased(char Key, bool Ctrl, bool Shift, bool Alt);

    // The entries of the list, byte for byte.
    const std::vector<std::string>& FileList() const { return Entries; }
    void AddFileListEntry(const std::string& Path);
    // Appends exactly one line to the log.
    void LogLine(const std::string& Line);
    // The log's lines as shown, each ended by this system's line end.
    std::string LogText() const;
    // The log's menu. Copy: the text selected in the log (UTF-8, as the view
    // has it), or the whole log when nothing is selected.
    void CopyLog(const std::string& Selected);
    // Save: the whole log, written to the file the save dialog names; a
    // failure is said in the error box.
    void SaveLog();
    // The digest of the file the log's line (from 0, the ready line first)
    // says was hashed, in hex digits as its report holds it; empty for any
    // other line.
    std::string DigestOfLine(std::size_t Line) const;
    // The clipboard gets that digest.
    void CopyDigest(std::size_t Line);

    // A window in the middle of a run takes no input and is not closed.
    bool Running() const { return Running_; }
    TRunState& RunState() { return State; }

private:
    // What a run is, for its progress and its end: the search its list
    // expansion makes, the work it reports per byte of its files, and its
    // name in what the desktop is told at its end.
    struct TRunOutline {
        platform::TSearchKind Search = platform::TSearchKind::Files;
        int64_t WorkPerByte = 1;
        std::string Name;
    };
    static TRunOutline OutlineOf(TOperationKind Kind, int32_t PassCount);

    // Hash and Wipe: the empty line, the run, the list emptied.
    void RunCommand(TOperationKind Kind);
    // Encrypt and Decrypt: the password first (twice for Encrypt), scrubbed
    // however the command ends.
    void PasswordCommand(TOperationKind Kind, const std::string& AbortedLine, bool AskTwice);
    // The one place where a failure that escapes a run is shown; false then.
    // Stopping is asked with StopQuestion; PutBack: the file in hand is put
    // back rather than finished.
    bool Run(const std::function<void(TRunState&)>& Operation, const TRunOutline& Outline,
             const std::string& StopQuestion, bool PutBack);
    // Whether the user wants the run stopped; sets the stop when so.
    bool AskToStop();
    // After a stopped run: the entries it did not reach, or not wholly.
    void LogWhatWasNotDone();
    void ShowProgress(const TProgress& Progress);
    // The whole run's line, share and title.
    void ShowRunProgress();
    // What the desktop is told when a run ends.
    std::string EndOfRun(bool Whole) const;
    // A line the run logged, and a file's digest handed over: the two are
    // matched by the file they are of (ui/WindowLogic.cpp).
    void NoteRunLine();
    void NoteDigest(const std::string& Digest);
    void ShowEntryCount();
    // One line, already made safe to show, kept and shown.
    void AppendShown(const std::string& Shown);

    TWindowView& View;
    std::vector<std::string> Entries;
    // The log's lines as shown, each followed by '\n': a line costs its
    // text and one byte here.
    std::string Log;
    TRunState State;
    bool Running_ = false;
    // The question of the run in progress, and whether it is open now.
    std::string StopQuestion;
    bool PutBackOnStop = false;
    bool AskingToStop = false;
    bool CloseWhenStopped = false;
    std::chrono::steady_clock::time_point LastProgress;
    // The run in progress: what it is, its list measured, and its pace:
    // the work done since its first progress.
    TRunOutline Outline;
    std::unique_ptr<TListMeasure> Measure;
    struct TPace {
        std::chrono::steady_clock::time_point Since;
        int64_t Done = 0;
    };
    std::optional<TPace> PaceFrom;
    // The log's lines so far.
    std::size_t Lines = 0;
    // Hashed files' digests by the log line that says so.
    std::unordered_map<std::size_t, std::string> Digests;
    // The file whose lines the run logged last (its entry and match), from
    // which line, and its digest once handed over.
    struct TFileLines {
        std::size_t Entry = 0;
        std::size_t Match = 0;
        std::size_t First = 0;
        std::string Digest;
    };
    std::optional<TFileLines> LastFile;
};

} // namespace umorvek::ui
