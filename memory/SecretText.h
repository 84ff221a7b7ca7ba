#pragma once
// A password, as the program holds it from the moment it is typed or read
// until the run is over: text in locked memory (memory/LockedMemory.h) that
// grows as a std::string does, but zero-fills every store it leaves behind,
// and is zero-filled by clear() and when it goes. No short text is kept
// inside the object itself, where no lock could reach it. It reads as a
// std::string_view, and its members are named as a std::string's.

#include <cstddef>
#include <string_view>

namespace umorvek {

class TSecretText {
public:
    TSecretText() = default;
    TSecretText(std::string_view Text) { assign(Text); }
    TSecretText(const TSecretText& Other) : TSecretText(std::string_view(Other)) {}
    TSecretText(TSecretText&& Other) noexcept;
    TSecretText& operator=(const TSecretText& Other);
    TSecretText& operator=(TSecretText&& Other) noexcept;
    TSecretText& operator=(std::string_view Text);
    ~TSecretText();

    char* data() { return Bytes; }
    const char* data() const { return Bytes; }
    std::size_t size() const { return Size; }
    std::size_t capacity() const { return Capacity; }
    bool empty() const { return Size == 0; }
    char* begin() { return Bytes; }
    char* end() { return Bytes + Size; }
    char back() const { return Bytes[Size - 1]; }
    operator std::string_view() const { return {Bytes, Size}; }

    void assign(std::string_view Text);
    void reserve(std::size_t Most);
    // New bytes are zeros.
    void resize(std::size_t Length);
    void push_back(char Byte);
    void append(std::string_view Text);
    void pop_back();
    // Zero-fills the text; the store stays for the next one.
    void clear();

    friend bool operator==(const TSecretText& A, const TSecretText& B)
    {
        return std::string_view(A) == std::string_view(B);
    }

private:
    void Release();

    char* Bytes = nullptr;
    std::size_t Size = 0;
    std::size_t Capacity = 0;
};

} // namespace umorvek
