#pragma once
// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78), the checksum of the
// journal's pages and records. Not a secret function: the journal seals what
// it computes under its key.

#include <cstddef>
#include <cstdint>

namespace umorvek {

// The CRC-32C of Data, continuing from Crc (0 to start).
uint32_t Crc32c(uint32_t Crc, const void* Data, std::size_t Length);

// Four CRC-32Cs of Data, cut into four lanes of whole 8-byte words (the
// last lane takes what is left): the lanes run side by side on the
// processor's CRC instruction, about three times as fast as one chain.
void Crc32cLanes(const void* Data, std::size_t Length, uint32_t (&Out)[4]);

// The routine: the processor's CRC instruction (SSE 4.2) where it has it,
// portable code everywhere; chosen once. Tests switch it to prove both equal.
enum class TCrc32cPath { Portable, CrcInstruction };
TCrc32cPath Crc32cActivePath();
// Returns false, and changes nothing, when this processor cannot run Path.
bool Crc32cUsePath(TCrc32cPath Path);

} // namespace umorvek
