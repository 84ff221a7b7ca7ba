#pragma once
// What the user is told about the encryptions and decryptions that were
// stopped in the middle: the same words in the window's log at start and
// from `umorvek-cli recover`.

#include <cstddef>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "platform/FileSystem.h"

namespace umorvek {

// Log lines for Found, none when it is empty. For each one: an empty line,
// the file and the operation, how far the run got at most, what to do (the
// same command to finish, the opposite one to undo, the same password), and
// what not to do first. When nothing is at the file's path any more, or
// another file is, also that, and the journal that can go if it was
// deleted. A damaged journal: what is wrong, and what to do.
std::vector<std::string> InterruptedTransformLines(platform::TFileSystem& FileSystem,
                                                   const std::vector<TInterruptedTransform>& Found);

// What to say when the journal folder cannot be trusted with journals (a
// link, another user's, writable by others): its journals are not read;
// empty when it can be.
std::string UntrustedJournalFolder(platform::TFileSystem& FileSystem, const std::string& Folder);

// What to say when the journals of files done stay in Folder, since a flush
// of their disk or a removal failed: the files are done, and the list of
// interrupted runs says what to do with each, so that none is transformed
// twice.
std::string JournalsLeft(const std::string& Folder);

} // namespace umorvek
