#include "platform/Process.h"

#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <vector>

#include "platform/FileSystem.h"
#include "platform/Unicode.h"

namespace umorvek::platform {

void FillRandom(void* Bytes, std::size_t Count)
{
    auto* Out = static_cast<unsigned char*>(Bytes);
    while (Count > 0) {
        const ULONG Piece = Count < 0x40000000 ? static_cast<ULONG>(Count) : 0x40000000;
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, Out, Piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            throw TIoError::FromSystemCode(ERROR_GEN_FAILURE);
        Out += Piece;
        Count -= Piece;
    }
}

namespace {

// The SID of the account this process runs as; empty when it cannot be read.
std::vector<BYTE> UserSid()
{
    HANDLE Token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &Token))
        return {};
    DWORD Size = 0;
    ::GetTokenInformation(Token, TokenUser, nullptr, 0, &Size);
    std::vector<BYTE> User(Size);
    const bool Read = Size > 0 && ::GetTokenInformation(Token, TokenUser, User.data(), Size, &Size);
    ::CloseHandle(Token);
    if (!Read)
        return {};
    const PSID Sid = reinterpret_cast<TOKEN_USER*>(User.data())->User.Sid;
    const auto* First = static_cast<const BYTE*>(Sid);
    return std::vector<BYTE>(First, First + ::GetLengthSid(Sid));
}

} // namespace

void KeepSecretsInProcess()
{
    // No crash dialog, and so no dump taken from it.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // The user's other programs may wait for this one and ask its state, but
    // neither read nor write its memory nor start threads in it.
    std::vector<BYTE> Sid = UserSid();
    if (Sid.empty())
        return;
    const DWORD AclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + static_cast<DWORD>(Sid.size());
    std::vector<BYTE> Acl(AclSize);
    auto* Dacl = reinterpret_cast<ACL*>(Acl.data());
    if (!::InitializeAcl(Dacl, AclSize, ACL_REVISION) ||
        !::AddAccessAllowedAce(Dacl, ACL_REVISION, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, Sid.data()))
        return;
    ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, Dacl, nullptr);
}

std::vector<std::string> ProgramArguments(int, char**)
{
    int Count = 0;
    LPWSTR* Wide = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    std::vector<std::string> Arguments;
    for (int I = 1; Wide != nullptr && I < Count; ++I) {
        const std::u16string Units(Wide[I], Wide[I] + ::wcslen(Wide[I]));
        // An unpaired surrogate is kept in a form that names no file.
        Arguments.push_back(*Utf8FromUtf16(Units, true));
    }
    ::LocalFree(Wide);
    return Arguments;
}

unsigned UsableProcessors()
{
    // Asked once: every run state asks, a run side by side one per file.
    static const unsigned Count = [] {
        DWORD_PTR Process = 0, System = 0;
        if (!::GetProcessAffinityMask(::GetCurrentProcess(), &Process, &System) || Process == 0)
            return 1u;
        unsigned Bits = 0;
        for (; Process != 0; Process &= Process - 1)
            ++Bits;
        return Bits;
    }();
    return Count;
}

std::size_t OpenFilesLimit() { return std::size_t{1} << 20; }

void ReserveOpenFiles(std::size_t) {}

} // namespace umorvek::platform
