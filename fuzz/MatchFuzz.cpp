// The wildcard matcher against the reference, on any bytes: the first byte
// is the name's length, the name follows, the rest is the pattern.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    // Both matchers are quadratic at worst; long inputs only slow the search.
    if (Size == 0 || Size > 1024)
        return 0;
    const char* Bytes = reinterpret_cast<const char*>(Data);
    const std::size_t NameLength = std::min<std::size_t>(Data[0], Size - 1);
    const std::string Name(Bytes + 1, NameLength);
    const std::string Pattern(Bytes + 1 + NameLength, Size - 1 - NameLength);
    umorvek::fuzz::Require(umorvek::platform::MatchesPattern(Name, Pattern) == umorvek::fuzz::ReferenceMatch(Name, Pattern),
                           "the matcher agrees with the reference");
    return 0;
}
