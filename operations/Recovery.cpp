#include "operations/Recovery.h"

namespace umorvek {

namespace {

void DamagedLines(const TInterruptedTransform& Stopped, std::vector<std::string>& Lines)
{
    Lines.push_back("");
    Lines.push_back("Damaged journal: " + Stopped.Journal);
    // A group journal that names none of its files stands for every file.
    if (Stopped.Header.Path.empty() && IsGroupJournalFileName(Stopped.Journal.substr(platform::FolderPart(Stopped.Journal).size()))) {
        Lines.push_back("  It fails a check (" + Stopped.Damaged +
                        "), so it can finish or undo nothing; it was kept for small files it no longer names, so no "
                        "file is encrypted or decrypted while it is there.");
        Lines.push_back("  If the files of the run it was kept for are whole (or were restored from a copy), remove "
                        "the journal; then files can be encrypted or decrypted again.");
        return;
    }
    Lines.push_back("  It fails a check (" + Stopped.Damaged +
                    "), so it can finish or undo nothing, and the file it was kept for is left alone while it is there.");
    if (!Stopped.Header.Path.empty())
        Lines.push_back("  It was kept for " + Stopped.Header.Path + ".");
    Lines.push_back("  If that file is whole (or was restored from a copy), remove the journal; then the file can be "
                    "encrypted or decrypted again.");
}

// What a journal whose run ended says of that end: only the run that ends
// removes its journal, once its disk is flushed.
std::string EndedLine(platform::TFileSystem& FileSystem, const TJournalHeader& Header)
{
    if (Header.FinishedBoot.empty())
        return "  Its run ended, but the program could not make sure the file had reached the disk.";
    if (Header.FinishedBoot != FileSystem.BootId())
        return "  Its run ended, but the machine stopped before it was sure the file had reached the disk.";
    return "  Its run ended, but its journal was not removed (the program stopped, or the disk could not be "
           "flushed), so its last lines may not have reached you.";
}

} // namespace

std::vector<std::string> InterruptedTransformLines(platform::TFileSystem& FileSystem,
                                                   const std::vector<TInterruptedTransform>& Found)
{
    std::vector<std::string> Lines;
    for (const TInterruptedTransform& Stopped : Found) {
        if (!Stopped.Damaged.empty()) {
            DamagedLines(Stopped, Lines);
            continue;
        }
        const TJournalHeader& Header = Stopped.Header;
        const bool Encryption = Header.Direction == TDirection::Encrypt;
        const std::string Same = Encryption ? "encrypt" : "decrypt";
        const std::string Opposite = Encryption ? "decrypt" : "encrypt";
        // Journals exist for files that hold at least one byte.
        const int64_t Percent = Header.Size > 0 ? Stopped.Reached * 100 / Header.Size : 100;
        Lines.push_back("");
        Lines.push_back(std::string("Interrupted ") + (Encryption ? "encryption" : "decryption") + ": " + Header.Path);
        Lines.push_back("  It got at most " + std::to_string(Percent) + "% of the way (" +
                        std::to_string(Stopped.Reached) + " of " + std::to_string(Header.Size) + " bytes).");
        const bool Ended = Header.End != TJournalHeader::TEnd::Running;
        if (Ended)
            Lines.push_back(EndedLine(FileSystem, Header));
        // Its journal finds the file by its identity (by its old path only
        // on a disk mounted anew, under the same inode).
        const std::optional<platform::TFileId> Now = FileSystem.IdOf(Header.Path);
        if (!Now) {
            Lines.push_back("  Nothing is at that path now: the file was moved or deleted. If it was moved, move it back there first.");
            Lines.push_back("  If it was deleted, its journal can be removed: " + Stopped.Journal);
        } else if (*Now != Header.File) {
            // Only its pages can tell: a disk that numbers its files anew at
            // each mount (FAT, exFAT) gives the stopped file another number.
            Lines.push_back("  The file at that path now has another identity than the stopped one had. It is the "
                            "stopped one if its disk numbers its files anew (FAT, exFAT) or it was restored from a "
                            "copy; then what follows is for it. If it is another file, no run changes it while this "
                            "journal is there.");
            Lines.push_back("  If the stopped file was moved, move the other one away and it back there first; if it "
                            "was deleted, its journal can be removed: " + Stopped.Journal);
        }
        // Its journal makes the same command change no page already done.
        Lines.push_back((Ended ? "  To make sure of it and let its journal go, " + Same +
                                     " it again with the same password (what is done stays as it is); to undo it, "
                               : "  To finish it, " + Same + " it again with the same password; to undo it, ") +
                        Opposite + " it with the same password. Another password changes nothing.");
        Lines.push_back("  Do nothing else to it first: do not encrypt or decrypt a copy of it, and do not move it to another disk.");
    }
    return Lines;
}

std::string UntrustedJournalFolder(platform::TFileSystem& FileSystem, const std::string& Folder)
{
    const std::string Unsafe = UnsafeJournalFolder(FileSystem, Folder);
    if (Unsafe.empty())
        return {};
    return "the journal folder " + Folder + " " + Unsafe +
           "; make it a folder of your own that only you can write (or remove it); its journals are not read";
}

std::string JournalsLeft(const std::string& Folder)
{
    return "the journals of the files done stay in " + Folder +
           " (a flush or a removal failed); those files are done: the list of interrupted runs (umorvek-cli recover, "
           "or the window at its next start) says what to do with each";
}

} // namespace umorvek
