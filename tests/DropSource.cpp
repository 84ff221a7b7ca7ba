// A drag source as Explorer is one, for the window's test: another process
// that drags an IDataObject offering nothing but CF_HDROP (or, to be
// refused, nothing but text) with DoDragDrop, and drops it at a point of
// the screen.
//   DropSource.exe X Y EFFECTS files|text NAME...
// EFFECTS is the DROPEFFECT mask the source allows. The exit status is the
// effect the target chose (0 when it took nothing); 64 for a wrong call,
// 65 when DoDragDrop failed.

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

class TData final : public IDataObject {
public:
    TData(CLIPFORMAT Offered, std::vector<wchar_t> Bytes)
        : Format{Offered, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, Packed(std::move(Bytes))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Object) override
    {
        if (!::IsEqualIID(Id, IID_IUnknown) && !::IsEqualIID(Id, IID_IDataObject)) {
            *Object = nullptr;
            return E_NOINTERFACE;
        }
        *Object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&Count)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(::InterlockedDecrement(&Count)); }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* Asked, STGMEDIUM* Medium) override
    {
        if (QueryGetData(Asked) != S_OK)
            return DV_E_FORMATETC;
        // A fresh copy each time: the target releases what it gets.
        const std::size_t Size = Packed.size() * sizeof(wchar_t);
        HGLOBAL Memory = ::GlobalAlloc(GHND, Size);
        std::memcpy(::GlobalLock(Memory), Packed.data(), Size);
        ::GlobalUnlock(Memory);
        Medium->tymed = TYMED_HGLOBAL;
        Medium->hGlobal = Memory;
        Medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* Asked) override
    {
        return Asked != nullptr && Asked->cfFormat == Format.cfFormat && (Asked->tymed & TYMED_HGLOBAL) != 0 &&
                       Asked->dwAspect == DVASPECT_CONTENT
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) override
    {
        Out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC** Out) override
    {
        return Direction == DATADIR_GET ? ::SHCreateStdEnumFmtEtc(1, &Format, Out) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    FORMATETC Format;
    std::vector<wchar_t> Packed;
    LONG Count = 1;
};

// Drops at the third look, once the target has seen the drag come in and move.
class TSource final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Object) override
    {
        if (!::IsEqualIID(Id, IID_IUnknown) && !::IsEqualIID(Id, IID_IDropSource)) {
            *Object = nullptr;
            return E_NOINTERFACE;
        }
        *Object = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&Count)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(::InterlockedDecrement(&Count)); }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override { return ++Looks < 3 ? S_OK : DRAGDROP_S_DROP; }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    LONG Count = 1;
    int Looks = 0;
};

// DROPFILES and the names, each ended by a zero, the list by another, as
// the shell packs them.
std::vector<wchar_t> FileDrop(const std::vector<std::wstring>& Names)
{
    std::vector<wchar_t> Packed(sizeof(DROPFILES) / sizeof(wchar_t));
    DROPFILES Header{};
    Header.pFiles = sizeof(DROPFILES);
    Header.fWide = TRUE;
    std::memcpy(Packed.data(), &Header, sizeof Header);
    for (const std::wstring& Name : Names)
        Packed.insert(Packed.end(), Name.c_str(), Name.c_str() + Name.size() + 1);
    Packed.push_back(L'\0');
    return Packed;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int Count = 0;
    wchar_t** Arguments = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
    if (Arguments == nullptr || Count < 5)
        return 64;
    const std::wstring Kind = Arguments[4];
    const std::vector<std::wstring> Names(Arguments + 5, Arguments + Count);
    std::vector<wchar_t> Packed;
    CLIPFORMAT Format = CF_HDROP;
    if (Kind == L"files") {
        Packed = FileDrop(Names);
    } else if (Kind == L"text") {
        Format = CF_UNICODETEXT;
        for (const std::wstring& Name : Names)
            Packed.insert(Packed.end(), Name.c_str(), Name.c_str() + Name.size() + 1);
        Packed.push_back(L'\0');
    } else {
        return 64;
    }
    if (FAILED(::OleInitialize(nullptr)))
        return 65;
    ::SetCursorPos(std::wcstol(Arguments[1], nullptr, 10), std::wcstol(Arguments[2], nullptr, 10));
    TData Data(Format, std::move(Packed));
    TSource Source;
    DWORD Effect = DROPEFFECT_NONE;
    const HRESULT Result = ::DoDragDrop(&Data, &Source, std::wcstoul(Arguments[3], nullptr, 10), &Effect);
    ::OleUninitialize();
    if (Result != DRAGDROP_S_DROP && Result != DRAGDROP_S_CANCEL)
        return 65;
    return Result == DRAGDROP_S_DROP ? static_cast<int>(Effect) : 0;
}
