#pragma once
// What the journal targets share: the bytes of a journal that its format
// leaves unused, which no reader checks or reads, so that an accepted
// journal may hold anything there and encoding what was read writes the
// writer's own bytes instead. Every other byte of an accepted journal is
// significant: encoding the value read must give it back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/Tools.h"
#include "format/Journal.h"

namespace umorvek::fuzz {

struct TByteRange {
    std::size_t Begin;
    std::size_t End;
    bool Holds(std::size_t At) const { return At >= Begin && At < End; }
};

// The boot id is zero-filled text: what follows its first zero is no part of it.
inline TByteRange AfterBootText(const uint8_t* Boot, std::size_t At)
{
    const auto Text = static_cast<std::size_t>(std::find(Boot, Boot + journal_format::BootIdSize, 0) - Boot);
    return {At + std::min(Text + 1, journal_format::BootIdSize), At + journal_format::BootIdSize};
}

// The unused bytes of an accepted file journal's header page.
inline std::vector<TByteRange> UnusedInHeader(const uint8_t* Header)
{
    using namespace journal_format;
    const std::size_t PathLength = LoadLittleEndian32(Header + PathLengthAt);
    return {{PathAt + PathLength, FinishedBootAt}, AfterBootText(Header + FinishedBootAt, FinishedBootAt)};
}

// The unused bytes of an accepted group journal whose files end at Declared:
// the first sector after its check, the second after the end, and all after
// the files.
inline std::vector<TByteRange> UnusedInGroup(const uint8_t* Group, std::size_t Declared)
{
    using namespace journal_format;
    return {{GroupCrcAt + 4, GroupEndAt},
            AfterBootText(Group + GroupEndAt, GroupEndAt),
            {GroupEndAt + EndSize, GroupFilesAt},
            {Declared, SIZE_MAX}};
}

inline bool InAny(const std::vector<TByteRange>& Ranges, std::size_t At)
{
    return std::any_of(Ranges.begin(), Ranges.end(), [At](const TByteRange& Range) { return Range.Holds(At); });
}

// Whether A and B hold the same bytes in [0, Length) but where Unused says.
inline bool SameBut(const uint8_t* A, const uint8_t* B, std::size_t Length, const std::vector<TByteRange>& Unused)
{
    for (std::size_t At = 0; At < Length; ++At)
        if (A[At] != B[At] && !InAny(Unused, At))
            return false;
    return true;
}

// CRC-32C bit by bit, apart from the program's own.
inline uint32_t ReferenceCrc32c(uint32_t Crc, const uint8_t* Bytes, std::size_t Length)
{
    Crc = ~Crc;
    for (std::size_t At = 0; At < Length; ++At) {
        Crc ^= Bytes[At];
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = Crc & 1 ? (Crc >> 1) ^ 0x82F63B78u : Crc >> 1;
    }
    return ~Crc;
}

// The checks of a changed file journal made anew, as one would who crafts
// a journal without the key: its header's, and each whole record's.
inline void ResealFileJournal(std::vector<uint8_t>& Journal)
{
    using namespace journal_format;
    if (Journal.size() < static_cast<std::size_t>(HeaderSize))
        return;
    uint8_t* const Bytes = Journal.data();
    const std::size_t PathLength = LoadLittleEndian32(Bytes + PathLengthAt);
    if (PathLength <= MaxPathLength)
        StoreLittleEndian32(ReferenceCrc32c(ReferenceCrc32c(0, Bytes, HeaderCrcAt), Bytes + IdAt, PathAt - IdAt + PathLength),
                            Bytes + HeaderCrcAt);
    for (std::size_t At = static_cast<std::size_t>(HeaderSize); At + RecordSize <= Journal.size(); At += RecordSize)
        StoreLittleEndian32(ReferenceCrc32c(0, Bytes + At, RecordCrcAt), Bytes + At + RecordCrcAt);
}

// The same for a group journal: its header's check and each file's, as far
// as the files' lengths lead.
inline void ResealGroupJournal(std::vector<uint8_t>& Journal)
{
    using namespace journal_format;
    uint8_t* const Bytes = Journal.data();
    if (Journal.size() >= GroupCrcAt + 4)
        StoreLittleEndian32(ReferenceCrc32c(0, Bytes, GroupCrcAt), Bytes + GroupCrcAt);
    for (std::size_t At = GroupFilesAt; At + FilePathAt + 4 <= Journal.size();) {
        const std::size_t Length = LoadLittleEndian32(Bytes + At + FileLengthAt);
        if (Length < FilePathAt + 4 || Length > Journal.size() - At)
            break;
        StoreLittleEndian32(ReferenceCrc32c(0, Bytes + At, Length - 4), Bytes + At + Length - 4);
        At += Length;
    }
}

} // namespace umorvek::fuzz
