#pragma once
// The independent results the file tests compare ours with: nettle's SHA-1
// and Twofish. nettle is not built for Windows here, so the Windows build of
// the tests takes these from our own primitives instead: the Linux build
// proves those against nettle, and the shared fixtures tie the Windows
// results to the Linux ones byte for byte.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace umorvek::test {

std::array<uint8_t, 20> OracleSha1(const std::string& Bytes);

// Twofish under a key of 16, 24 or 32 bytes.
class TOracleTwofish {
public:
    explicit TOracleTwofish(const std::string& Key);
    ~TOracleTwofish();
    TOracleTwofish(const TOracleTwofish&) = delete;
    TOracleTwofish& operator=(const TOracleTwofish&) = delete;
    void EncryptBlock(uint8_t Block[16]) const;

private:
    struct TContext;
    std::unique_ptr<TContext> Context;
};

} // namespace umorvek::test
