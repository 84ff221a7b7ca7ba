#pragma once
// The note a wipe keeps while a file stands under the temporary name: which
// file it was and where it stands now. Written and made durable before the
// rename, removed after the delete, so that a wipe killed in between leaves
// a file that can be named and finished, never a nameless heap of zeros.
// Notes live beside the journals, in the user's state folder.

#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace umorvek {

class TWipeNote {
public:
    // The note for the file File, about to be moved from Original to
    // Temporary (full paths), durable when this returns. Throws TIoError
    // when it cannot be made or the folder cannot be trusted with it.
    static std::unique_ptr<TWipeNote> Create(platform::TFileSystem& FileSystem, const std::string& Folder,
                                             const platform::TFileId& File, const std::string& Original,
                                             const std::string& Temporary);
    TWipeNote(const TWipeNote&) = delete;
    TWipeNote& operator=(const TWipeNote&) = delete;
    ~TWipeNote();

    // The file is deleted, or was never moved: the note goes.
    void Remove();

private:
    TWipeNote(platform::TFileSystem& FileSystem, std::string Name, platform::TFileId Id,
              std::unique_ptr<platform::TFile> File);

    platform::TFileSystem& FileSystem;
    const std::string Name;
    const platform::TFileId Id;
    // Held while the wipe lasts, so that no listing takes the note for one
    // left by a killed run.
    std::unique_ptr<platform::TFile> File;
};

// A file a killed wipe left under the temporary name.
struct TInterruptedWipe {
    std::string Note;      // the note's full path
    std::string Original;  // the file's full path before the wipe
    std::string Temporary; // where it stands now
};

// Every file a killed wipe left under the temporary name, as the notes in
// Folder tell; one a delete killed half way left aside under a hidden name
// of the layer's is moved back there first. A note whose file is no longer
// there (the delete was done, or the rename never was) is removed; one
// another run holds is work in progress and left out. Throws TIoError when
// the folder cannot be read.
std::vector<TInterruptedWipe> ListInterruptedWipes(platform::TFileSystem& FileSystem, const std::string& Folder);

// After a file under the temporary name was wiped again and deleted: the
// notes a killed wipe left for it go. Failures leave them for the next
// listing, which removes them.
void RemoveWipeNotesOf(platform::TFileSystem& FileSystem, const std::string& Folder, const platform::TFileId& File);

// Log lines for Found, none when it is empty: for each, an empty line, the
// file as it is named now, the name it had, and how to finish the wipe.
std::vector<std::string> InterruptedWipeLines(const std::vector<TInterruptedWipe>& Found);

} // namespace umorvek
