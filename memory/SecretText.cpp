#include "memory/SecretText.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "memory/LockedMemory.h"

namespace umorvek {

namespace {

// One cell of the arena: a password never has to move.
constexpr std::size_t LeastCapacity = SecretAlignment;

} // namespace

TSecretText::TSecretText(TSecretText&& Other) noexcept
    : Bytes(std::exchange(Other.Bytes, nullptr)), Size(std::exchange(Other.Size, 0)),
      Capacity(std::exchange(Other.Capacity, 0))
{
}

TSecretText& TSecretText::operator=(const TSecretText& Other)
{
    if (this != &Other)
        assign(Other);
    return *this;
}

TSecretText& TSecretText::operator=(TSecretText&& Other) noexcept
{
    if (this != &Other) {
        Release();
        Bytes = std::exchange(Other.Bytes, nullptr);
        Size = std::exchange(Other.Size, 0);
        Capacity = std::exchange(Other.Capacity, 0);
    }
    return *this;
}

TSecretText& TSecretText::operator=(std::string_view Text)
{
    assign(Text);
    return *this;
}

TSecretText::~TSecretText() { Release(); }

void TSecretText::Release()
{
    // The store is zero-filled as it goes back.
    FreeSecret(Bytes, Capacity);
    Bytes = nullptr;
    Size = Capacity = 0;
}

void TSecretText::assign(std::string_view Text)
{
    // Text may lie in this very store: it is copied before the old bytes go.
    if (Text.size() > Capacity) {
        TSecretText Larger;
        Larger.reserve(Text.size());
        std::memcpy(Larger.Bytes, Text.data(), Text.size());
        Larger.Size = Text.size();
        *this = std::move(Larger);
        return;
    }
    if (!Text.empty())
        std::memmove(Bytes, Text.data(), Text.size());
    if (Size > Text.size())
        std::memset(Bytes + Text.size(), 0, Size - Text.size());
    Size = Text.size();
}

void TSecretText::reserve(std::size_t Most)
{
    if (Most <= Capacity)
        return;
    const std::size_t Larger = std::max({Most, 2 * Capacity, LeastCapacity});
    auto* const Moved = static_cast<char*>(AllocateSecret(Larger));
    if (Size > 0)
        std::memcpy(Moved, Bytes, Size);
    FreeSecret(Bytes, Capacity);
    Bytes = Moved;
    Capacity = Larger;
}

void TSecretText::resize(std::size_t Length)
{
    reserve(Length);
    // The store beyond Size holds zeros already; bytes cut off are zeroed.
    if (Length < Size)
        std::memset(Bytes + Length, 0, Size - Length);
    Size = Length;
}

void TSecretText::push_back(char Byte)
{
    reserve(Size + 1);
    Bytes[Size++] = Byte;
}

void TSecretText::append(std::string_view Text)
{
    reserve(Size + Text.size());
    if (!Text.empty())
        std::memcpy(Bytes + Size, Text.data(), Text.size());
    Size += Text.size();
}

void TSecretText::pop_back() { Bytes[--Size] = 0; }

void TSecretText::clear() { resize(0); }

} // namespace umorvek
