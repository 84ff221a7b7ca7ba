#include "ui/win32/DropWatch.h"

#include <ole2.h>
#include <shellapi.h>

#include "ui/win32/Look.h"

namespace umorvek::win32 {

namespace {

// The watcher of a window, found from the window's own messages.
constexpr wchar_t WatcherProperty[] = L"UMorvekDropWatch";

FORMATETC FilesFormat() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

bool OffersFiles(IDataObject* Data)
{
    FORMATETC Format = FilesFormat();
    return Data != nullptr && Data->QueryGetData(&Format) == S_OK;
}

// Listing a file copies nothing, but a source is told Copy (or Link) where
// it allows it. Never Move: the source would take the files as moved here
// and remove them.
DWORD TakenEffect(DWORD Allowed)
{
    if ((Allowed & DROPEFFECT_COPY) != 0)
        return DROPEFFECT_COPY;
    return (Allowed & DROPEFFECT_LINK) != 0 ? DROPEFFECT_LINK : DROPEFFECT_NONE;
}

} // namespace

// The OLE side of a watch. OLE counts its references and may keep one a
// moment after the watch let go, so the watch is forgotten rather than the
// object deleted.
class TDropTarget final : public IDropTarget {
public:
    explicit TDropTarget(TDropWatch& Owner) : Watch(&Owner) {}
    TDropTarget(const TDropTarget&) = delete;
    TDropTarget& operator=(const TDropTarget&) = delete;
    void Forget() { Watch = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Object) override
    {
        if (Object == nullptr)
            return E_POINTER;
        if (!::IsEqualIID(Id, IID_IUnknown) && !::IsEqualIID(Id, IID_IDropTarget)) {
            *Object = nullptr;
            return E_NOINTERFACE;
        }
        *Object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&Count)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG Left = ::InterlockedDecrement(&Count);
        if (Left == 0)
            delete this;
        return static_cast<ULONG>(Left);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* Data, DWORD, POINTL, DWORD* Effect) override
    {
        Offered = OffersFiles(Data);
        *Effect = Taking() ? TakenEffect(*Effect) : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* Effect) override
    {
        // The window may have become busy since the drag came in.
        *Effect = Taking() ? TakenEffect(*Effect) : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        Offered = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* Data, DWORD, POINTL At, DWORD* Effect) override
    {
        Offered = OffersFiles(Data);
        // A busy window refuses here and the source learns that nothing was taken.
        *Effect = Taking() ? TakenEffect(*Effect) : DROPEFFECT_NONE;
        if (*Effect == DROPEFFECT_NONE)
            return S_OK;
        FORMATETC Format = FilesFormat();
        STGMEDIUM Medium{};
        if (Data->GetData(&Format, &Medium) != S_OK) {
            *Effect = DROPEFFECT_NONE;
            return S_OK;
        }
        if (Medium.tymed == TYMED_HGLOBAL && Medium.hGlobal != nullptr) {
            POINT Point{At.x, At.y};
            ::ScreenToClient(Watch->WatchControl_, &Point);
            Watch->FilesDropped(static_cast<HDROP>(Medium.hGlobal), Point);
        } else {
            *Effect = DROPEFFECT_NONE;
        }
        // The source's memory: released as it says, never by DragFinish.
        ::ReleaseStgMedium(&Medium);
        Offered = false;
        return S_OK;
    }

private:
    ~TDropTarget() = default;
    bool Taking() const { return Offered && Watch != nullptr && Watch->Enabled_; }

    LONG Count = 1;
    TDropWatch* Watch;
    bool Offered = false;
};

TDropWatch::~TDropWatch() { DetachFromControl(); }

void TDropWatch::SetEnabled(bool Value)
{
    if (Value == Enabled_)
        return;
    Enabled_ = Value;
    if (Attached_)
        ::DragAcceptFiles(WatchControl_, Value);
}

void TDropWatch::SetWatchControl(HWND Control)
{
    if (Control == WatchControl_)
        return;
    DetachFromControl();
    WatchControl_ = Control;
    AttachToControl();
}

void TDropWatch::AttachToControl()
{
    Attached_ = false;
    if (WatchControl_ == nullptr || !::IsWindow(WatchControl_))
        return;
    ::SetPropW(WatchControl_, WatcherProperty, this);
    PreviousWindowProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(WatchControl_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TDropWatch::WatchWindowProc)));
    ::DragAcceptFiles(WatchControl_, Enabled_);
    // OLE for this thread, counted, as long as the control is watched. A
    // thread that cannot have it still takes WM_DROPFILES.
    if (SUCCEEDED(::OleInitialize(nullptr))) {
        Target = new TDropTarget(*this);
        if (FAILED(::RegisterDragDrop(WatchControl_, Target))) {
            Target->Release();
            Target = nullptr;
            ::OleUninitialize();
        }
    }
    Attached_ = true;
}

void TDropWatch::DetachFromControl()
{
    if (Attached_) {
        if (Target != nullptr) {
            Target->Forget();
            ::RevokeDragDrop(WatchControl_);
            Target->Release();
            Target = nullptr;
            ::OleUninitialize();
        }
        ::DragAcceptFiles(WatchControl_, FALSE);
        if (PreviousWindowProc != nullptr)
            ::SetWindowLongPtrW(WatchControl_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviousWindowProc));
        ::RemovePropW(WatchControl_, WatcherProperty);
        PreviousWindowProc = nullptr;
    }
    Attached_ = false;
}

LRESULT CALLBACK TDropWatch::WatchWindowProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam)
{
    auto* Watch = static_cast<TDropWatch*>(::GetPropW(Window, WatcherProperty));
    if (Watch == nullptr || Watch->PreviousWindowProc == nullptr)
        return ::DefWindowProcW(Window, Message, WParam, LParam);
    // The control sees every message first, unchanged.
    const LRESULT Result = ::CallWindowProcW(Watch->PreviousWindowProc, Window, Message, WParam, LParam);
    if (Message == WM_DESTROY) {
        Watch->DetachFromControl();
    } else if (Message == WM_DROPFILES) {
        const auto Drop = reinterpret_cast<HDROP>(WParam);
        POINT At{};
        ::DragQueryPoint(Drop, &At);
        Watch->FilesDropped(Drop, At);
        ::DragFinish(Drop);
    }
    return Result;
}

void TDropWatch::FilesDropped(HDROP Drop, POINT At)
{
    const UINT Count = ::DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<std::string> Files;
    for (UINT I = 0; I < Count; ++I) {
        // Each name whole, however long: a name cut short could name another file.
        std::wstring Name(static_cast<std::size_t>(::DragQueryFileW(Drop, I, nullptr, 0)) + 1, L'\0');
        Name.resize(::DragQueryFileW(Drop, I, Name.data(), static_cast<UINT>(Name.size())));
        Files.push_back(Narrow(Name));
    }
    if (OnFilesDropped)
        OnFilesDropped(this, At.x, At.y, Files);
}

} // namespace umorvek::win32
