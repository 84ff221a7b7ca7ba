// The peer of our whole-file encrypt and decrypt: the same loop of 8 KiB
// reads, CBC transforms and writes back in place, over libgcrypt's Twofish.
// Given several files, it takes them in order, each with a cipher handle of
// its own, opened and keyed afresh, as ours keys each file.
//
//   umorvek_gcrypt_inplace encrypt|decrypt FILE...
//
// A fixed 256-bit key and IV: only the time counts, and a decrypt after an
// encrypt gives the file back.

#include <fcntl.h>
#include <unistd.h>

#include <gcrypt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t ChunkBytes = 8192;
constexpr std::size_t BlockBytes = 16;

bool WriteAllAt(int Fd, const unsigned char* Bytes, std::size_t Size, off_t At)
{
    while (Size > 0) {
        const ssize_t Done = ::pwrite(Fd, Bytes, Size, At);
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done <= 0)
            return false;
        Bytes += Done;
        Size -= std::size_t(Done);
        At += Done;
    }
    return true;
}

bool TransformLoop(int Fd, gcry_cipher_hd_t Handle, bool Encrypt)
{
    unsigned char Chunk[ChunkBytes];
    off_t At = 0;
    for (;;) {
        const ssize_t Got = ::read(Fd, Chunk, sizeof Chunk);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0) {
            std::perror("read");
            return false;
        }
        if (Got == 0)
            return true;
        // Whole blocks only; a tail shorter than a block stays as it is.
        const std::size_t Whole = std::size_t(Got) / BlockBytes * BlockBytes;
        const gcry_error_t Error = Encrypt ? gcry_cipher_encrypt(Handle, Chunk, Whole, nullptr, 0)
                                           : gcry_cipher_decrypt(Handle, Chunk, Whole, nullptr, 0);
        if (Error != 0 || !WriteAllAt(Fd, Chunk, std::size_t(Got), At)) {
            std::fprintf(stderr, "transform or write failed\n");
            return false;
        }
        At += Got;
    }
}

bool TransformFile(const char* Path, bool Encrypt)
{
    const int Fd = ::open(Path, O_RDWR | O_CLOEXEC);
    if (Fd < 0) {
        std::perror(Path);
        return false;
    }
    unsigned char Key[32];
    unsigned char Iv[BlockBytes];
    std::memset(Key, 0x5A, sizeof Key);
    std::memset(Iv, 0xA5, sizeof Iv);
    gcry_cipher_hd_t Handle;
    if (gcry_cipher_open(&Handle, GCRY_CIPHER_TWOFISH, GCRY_CIPHER_MODE_CBC, 0) != 0) {
        std::fprintf(stderr, "libgcrypt refused the cipher\n");
        ::close(Fd);
        return false;
    }
    const bool Keyed =
        gcry_cipher_setkey(Handle, Key, sizeof Key) == 0 && gcry_cipher_setiv(Handle, Iv, sizeof Iv) == 0;
    if (!Keyed)
        std::fprintf(stderr, "libgcrypt refused the cipher\n");
    const bool Done = Keyed && TransformLoop(Fd, Handle, Encrypt);
    gcry_cipher_close(Handle);
    return ::close(Fd) == 0 && Done;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string Direction = argc >= 3 ? argv[1] : "";
    if (Direction != "encrypt" && Direction != "decrypt") {
        std::fprintf(stderr, "usage: umorvek_gcrypt_inplace encrypt|decrypt FILE...\n");
        return 2;
    }
    if (!gcry_check_version(GCRYPT_VERSION)) {
        std::fprintf(stderr, "libgcrypt is older than the headers it was built with\n");
        return 1;
    }
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    const bool Encrypt = Direction == "encrypt";
    for (int Index = 2; Index < argc; ++Index)
        if (!TransformFile(argv[Index], Encrypt))
            return 1;
    return 0;
}
