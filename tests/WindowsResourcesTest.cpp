// The resources of the shipped Windows programs, read through the system's
// own interfaces: the version information Explorer and Task Manager show,
// the manifest the loader applies, and the icon the shell draws. Run by
// tests/WindowsPackageTest.sh on the programs taken out of the zip:
//   WindowsResourcesTest.exe PROGRAM.exe...

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> Programs;

std::string Utf8(const std::wstring& Wide)
{
    const int Length = ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string Bytes(static_cast<std::size_t>(Length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), static_cast<int>(Wide.size()), Bytes.data(), Length, nullptr,
                          nullptr);
    return Bytes;
}

std::wstring FileName(const std::wstring& Path) { return Path.substr(Path.find_last_of(L"\\/") + 1); }

// The program's resources, as data: nothing of it runs.
class TResources
{
public:
    explicit TResources(const std::wstring& Path)
        : Module(::LoadLibraryExW(Path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~TResources()
    {
        if (Module)
            ::FreeLibrary(Module);
    }
    TResources(const TResources&) = delete;
    TResources& operator=(const TResources&) = delete;

    bool Loaded() const { return Module != nullptr; }

    // The bytes of one resource (RT_... types are numbers); empty when there
    // is none.
    std::string Bytes(LPCSTR Type, WORD Id) const
    {
        HRSRC Found = ::FindResourceA(Module, MAKEINTRESOURCEA(Id), Type);
        if (!Found)
            return {};
        HGLOBAL Data = ::LoadResource(Module, Found);
        const void* Start = Data ? ::LockResource(Data) : nullptr;
        return Start ? std::string(static_cast<const char*>(Start), ::SizeofResource(Module, Found)) : std::string();
    }

private:
    HMODULE Module;
};

TEST(WindowsResources, VersionInformation)
{
    for (const std::wstring& Program : Programs) {
        SCOPED_TRACE(Utf8(Program));
        const DWORD Size = ::GetFileVersionInfoSizeW(Program.c_str(), nullptr);
        ASSERT_NE(Size, 0u) << "no version information, error " << ::GetLastError();
        std::vector<char> Block(Size);
        ASSERT_TRUE(::GetFileVersionInfoW(Program.c_str(), 0, Size, Block.data()));

        VS_FIXEDFILEINFO* Fixed = nullptr;
        UINT Length = 0;
        ASSERT_TRUE(::VerQueryValueW(Block.data(), L"\\", reinterpret_cast<void**>(&Fixed), &Length));
        EXPECT_EQ(Fixed->dwSignature, 0xFEEF04BDu);
        const DWORD High = MAKELONG(UMORVEK_VERSION_MINOR, UMORVEK_VERSION_MAJOR);
        const DWORD Low = MAKELONG(0, UMORVEK_VERSION_PATCH);
        EXPECT_EQ(Fixed->dwFileVersionMS, High);
        EXPECT_EQ(Fixed->dwFileVersionLS, Low);
        EXPECT_EQ(Fixed->dwProductVersionMS, High);
        EXPECT_EQ(Fixed->dwProductVersionLS, Low);
        EXPECT_EQ(Fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        // The strings the shell finds through the translation the block names.
        WORD* Translation = nullptr;
        ASSERT_TRUE(::VerQueryValueW(Block.data(), L"\\VarFileInfo\\Translation",
                                     reinterpret_cast<void**>(&Translation), &Length));
        ASSERT_GE(Length, 4u);
        EXPECT_EQ(Translation[0], 0x0409);
        EXPECT_EQ(Translation[1], 1200);
        const std::wstring Name = FileName(Program);
        const std::pair<const wchar_t*, std::string> Strings[] = {
            {L"ProductName", "UMorvek"},
            {L"ProductVersion", UMORVEK_VERSION},
            {L"FileVersion", UMORVEK_VERSION},
            {L"CompanyName", UMORVEK_COMPANY},
            {L"LegalCopyright", UMORVEK_COPYRIGHT},
            {L"OriginalFilename", Utf8(Name)},
            {L"InternalName", Utf8(Name.substr(0, Name.size() - 4))},
        };
        for (const auto& [Key, Expected] : Strings) {
            const std::wstring Query = std::wstring(L"\\StringFileInfo\\040904B0\\") + Key;
            wchar_t* Value = nullptr;
            ASSERT_TRUE(::VerQueryValueW(Block.data(), Query.c_str(), reinterpret_cast<void**>(&Value), &Length))
                << Utf8(Key);
            EXPECT_EQ(Utf8(Value), Expected) << Utf8(Key);
        }
        wchar_t* Description = nullptr;
        ASSERT_TRUE(::VerQueryValueW(Block.data(), L"\\StringFileInfo\\040904B0\\FileDescription",
                                     reinterpret_cast<void**>(&Description), &Length));
        EXPECT_GT(Length, 1u) << "Task Manager shows the file description as the program's name";
    }
}

TEST(WindowsResources, ManifestTheSystemAccepts)
{
    // Each setting in the namespace Windows reads it from: in any other,
    // the loader ignores it without a word.
    const char* const Settings[] = {
        R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)",
        R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2,)",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
        R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
    };
    for (const std::wstring& Program : Programs) {
        SCOPED_TRACE(Utf8(Program));
        TResources Resources(Program);
        ASSERT_TRUE(Resources.Loaded());
        // Identifier 1 is the manifest the loader applies to a program.
        const std::string Manifest = Resources.Bytes(RT_MANIFEST, 1);
        ASSERT_FALSE(Manifest.empty()) << "no manifest";
        for (const char* Setting : Settings)
            EXPECT_NE(Manifest.find(Setting), std::string::npos) << Setting;

        // The system parses it and finds what it depends on.
        ACTCTXW Context = {};
        Context.cbSize = sizeof Context;
        Context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        Context.lpSource = Program.c_str();
        Context.lpResourceName = MAKEINTRESOURCEW(1);
        HANDLE Activation = ::CreateActCtxW(&Context);
        EXPECT_NE(Activation, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
        if (Activation != INVALID_HANDLE_VALUE)
            ::ReleaseActCtx(Activation);
    }
}

#pragma pack(push, 2)
struct TIconGroupEntry {
    BYTE Width, Height, Colours, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

TEST(WindowsResources, IconInEverySizeTheShellDraws)
{
    // From the list view's 16 pixels to the 256-pixel tile (stored as 0).
    const std::set<int> Sizes = {16, 20, 24, 32, 40, 48, 64, 256};
    for (const std::wstring& Program : Programs) {
        SCOPED_TRACE(Utf8(Program));
        TResources Resources(Program);
        ASSERT_TRUE(Resources.Loaded());
        // The shell shows a program's first icon group.
        const std::string Group = Resources.Bytes(RT_GROUP_ICON, 1);
        ASSERT_GE(Group.size(), 6u) << "no icon";
        const WORD Count = *reinterpret_cast<const WORD*>(Group.data() + 4);
        ASSERT_EQ(Group.size(), 6 + Count * sizeof(TIconGroupEntry));
        std::set<int> Found;
        for (WORD Index = 0; Index < Count; ++Index) {
            const auto* Entry = reinterpret_cast<const TIconGroupEntry*>(Group.data() + 6) + Index;
            const int Size = Entry->Width ? Entry->Width : 256;
            Found.insert(Size);
            EXPECT_EQ(Entry->Width, Entry->Height);
            EXPECT_EQ(Entry->BitCount, 32) << Size << " pixels: full colour with transparency";
            const std::string Image = Resources.Bytes(RT_ICON, Entry->Id);
            EXPECT_EQ(Image.size(), Entry->Bytes) << Size << " pixels";
            // The system itself decodes the picture (a PNG for the largest).
            HICON Icon = ::CreateIconFromResourceEx(
                reinterpret_cast<BYTE*>(const_cast<char*>(Image.data())), static_cast<DWORD>(Image.size()), TRUE,
                0x00030000, Size, Size, LR_DEFAULTCOLOR);
            EXPECT_NE(Icon, nullptr) << Size << " pixels: error " << ::GetLastError();
            if (Icon)
                ::DestroyIcon(Icon);
        }
        EXPECT_EQ(Found, Sizes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int Index = 1; Index < argc; ++Index) {
        // argv came from the command line through the active code page; the
        // same conversion back gives the names as they were written.
        const int Length = ::MultiByteToWideChar(CP_ACP, 0, argv[Index], -1, nullptr, 0);
        std::wstring Wide(static_cast<std::size_t>(Length), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, argv[Index], -1, Wide.data(), Length);
        Wide.resize(static_cast<std::size_t>(Length - 1));
        Programs.push_back(Wide);
    }
    if (Programs.empty()) {
        std::fputs("usage: WindowsResourcesTest PROGRAM.exe...\n", stderr);
        return 2;
    }
    return RUN_ALL_TESTS();
}
