#pragma once
// SHA-1 of files and strings, and the hash report written beside each file.

#include <string>

#include "crypto/Sha1.h"
#include "crypto/Tools.h"
#include "format/HashReport.h"
#include "run/FileContext.h"
#include "run/RunState.h"

namespace umorvek {

// The digest of the string's bytes.
void HashString(const std::string& Text, TSha1Digest& Digest);

// The digest of a found file's contents. When the file cannot be opened, logs
// "morvek: can't open source file... " + name and returns false, the digest
// untouched. Read and close failures throw platform::TIoError.
bool HashFile(TFileContext& File, const platform::TFoundFile& Found, TSha1Digest& Digest);

// The digest of an open file's contents, read from where it stands in
// chunks, with the file's progress; read failures throw platform::TIoError.
void DigestOfFile(TFileContext& Context, platform::TFile& File, const std::string& Name, TSha1Digest& Digest);

// A digest state that is zero-filled however its work ends: after a failed
// read it still holds what the file's first chunks left in it.
struct TSha1Work {
    TSha1State State;
    TSha1Work() { Sha1Start(State); }
    TSha1Work(const TSha1Work&) = delete;
    TSha1Work& operator=(const TSha1Work&) = delete;
    ~TSha1Work() { SecureZero(&State, sizeof State); }
};

// The Hash operation over the whole file list.
void HashListedFiles(TRunState& State);

} // namespace umorvek
