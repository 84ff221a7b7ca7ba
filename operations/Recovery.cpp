#include "operations/Recovery.h"

namespace umorvek {

std::vector<std::string> InterruptedTransformLines(platform::TFileSystem& FileSystem,
                                                   const std::vector<TInterruptedTransform>& Found)
{
    std::vector<std::string> Lines;
    for (const TInterruptedTransform& Stopped : Found) {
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
        // Its journal finds the file by its identity, or at its old path.
        if (!FileSystem.IdOf(Header.Path)) {
            Lines.push_back("  Nothing is at that path now: the file was moved or deleted. If it was moved, move it back there first.");
            Lines.push_back("  If it was deleted, its journal can be removed: " + Stopped.Journal);
        }
        Lines.push_back("  To finish it, " + Same + " it again with the same password; to undo it, " + Opposite +
                        " it with the same password. Another password changes nothing.");
        Lines.push_back("  Do nothing else to it first: do not encrypt or decrypt a copy of it, and do not move it to another disk.");
    }
    return Lines;
}

} // namespace umorvek
