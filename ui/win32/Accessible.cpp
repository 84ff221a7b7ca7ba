#include "ui/win32/Accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <atomic>
#include <utility>

#include "ui/win32/Look.h"

namespace umorvek::win32 {

namespace {

constexpr UINT_PTR AccessibleSubclass = 10;

struct TFacts {
    LONG Role;
    std::wstring Name;
    HWND Label;
};

bool IsSelf(const VARIANT& Child) { return Child.vt == VT_I4 && Child.lVal == CHILDID_SELF; }

// The system's object for the window, with the name and role of the facts
// for the control itself; its children and everything else are the
// system's. It keeps a copy of the facts: a screen reader may hold it after
// the window is gone.
class TAccessible final : public IAccessible {
public:
    TAccessible(IAccessible* System, const TFacts& Facts, HWND Window) : System(System), Facts(Facts), Window(Window)
    {
        System->AddRef();
    }
    TAccessible(const TAccessible&) = delete;
    TAccessible& operator=(const TAccessible&) = delete;

    // IUnknown: itself as IAccessible and IDispatch, the system's object for
    // anything else (IEnumVARIANT for the children, IOleWindow).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Id, void** Out) override
    {
        if (Out == nullptr)
            return E_POINTER;
        if (Id == __uuidof(IUnknown) || Id == __uuidof(IDispatch) || Id == __uuidof(IAccessible)) {
            *Out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        return System->QueryInterface(Id, Out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG Left = --References;
        if (Left == 0)
            delete this;
        return Left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* Count) override { return System->GetTypeInfoCount(Count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT Index, LCID Locale, ITypeInfo** Info) override
    {
        return System->GetTypeInfo(Index, Locale, Info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID Id, LPOLESTR* Names, UINT Count, LCID Locale, DISPID* Ids) override
    {
        return System->GetIDsOfNames(Id, Names, Count, Locale, Ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID Member, REFIID Id, LCID Locale, WORD Flags, DISPPARAMS* Parameters,
                                     VARIANT* Result, EXCEPINFO* Exception, UINT* ArgumentError) override
    {
        return System->Invoke(Member, Id, Locale, Flags, Parameters, Result, Exception, ArgumentError);
    }

    // IAccessible: the name and the role of the control itself are ours.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT Child, BSTR* Name) override
    {
        if (!IsSelf(Child) || Name == nullptr)
            return System->get_accName(Child, Name);
        std::wstring Text = Facts.Name;
        if (Text.empty())
            Text = WindowText(Facts.Label != nullptr ? Facts.Label : Window);
        if (Facts.Label != nullptr && !::IsWindow(Facts.Label))
            Text.clear();
        // A label's access key marks no letter of the name.
        if (const auto Amp = Text.find(L'&'); Amp != std::wstring::npos && Facts.Label != nullptr)
            Text.erase(Amp, 1);
        if (Text.empty()) {
            *Name = nullptr;
            return S_FALSE;
        }
        *Name = ::SysAllocStringLen(Text.data(), static_cast<UINT>(Text.size()));
        return *Name != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT Child, VARIANT* Role) override
    {
        if (!IsSelf(Child) || Facts.Role == 0 || Role == nullptr)
            return System->get_accRole(Child, Role);
        Role->vt = VT_I4;
        Role->lVal = Facts.Role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** Parent) override { return System->get_accParent(Parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* Count) override { return System->get_accChildCount(Count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT Child, IDispatch** Out) override
    {
        return System->get_accChild(Child, Out);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT Child, BSTR* Value) override
    {
        return System->get_accValue(Child, Value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT Child, BSTR* Description) override
    {
        return System->get_accDescription(Child, Description);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT Child, VARIANT* State) override
    {
        return System->get_accState(Child, State);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT Child, BSTR* Help) override { return System->get_accHelp(Child, Help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* File, VARIANT Child, LONG* Topic) override
    {
        return System->get_accHelpTopic(File, Child, Topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT Child, BSTR* Shortcut) override
    {
        return System->get_accKeyboardShortcut(Child, Shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* Focus) override { return System->get_accFocus(Focus); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* Selection) override
    {
        return System->get_accSelection(Selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT Child, BSTR* Action) override
    {
        return System->get_accDefaultAction(Child, Action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG Flags, VARIANT Child) override { return System->accSelect(Flags, Child); }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* Left, LONG* Top, LONG* Width, LONG* Height, VARIANT Child) override
    {
        return System->accLocation(Left, Top, Width, Height, Child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG Direction, VARIANT Start, VARIANT* End) override
    {
        return System->accNavigate(Direction, Start, End);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG X, LONG Y, VARIANT* Child) override
    {
        return System->accHitTest(X, Y, Child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT Child) override { return System->accDoDefaultAction(Child); }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT Child, BSTR Name) override { return System->put_accName(Child, Name); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT Child, BSTR Value) override
    {
        return System->put_accValue(Child, Value);
    }

private:
    ~TAccessible() { System->Release(); }

    IAccessible* System;
    const TFacts Facts;
    const HWND Window;
    std::atomic<ULONG> References{1};
};

LRESULT CALLBACK AccessibleProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR Data)
{
    auto* Facts = reinterpret_cast<TFacts*>(Data);
    switch (Message) {
    case WM_GETOBJECT: {
        if (static_cast<LONG>(LParam) != OBJID_CLIENT)
            break;
        // The object goes to the screen reader through COM, which the first
        // question may find not yet started on this thread.
        static const HRESULT Com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        static_cast<void>(Com);
        IAccessible* System = nullptr;
        if (FAILED(::CreateStdAccessibleObject(Window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&System))))
            break;
        auto* Ours = new TAccessible(System, *Facts, Window);
        System->Release();
        const LRESULT Result = ::LresultFromObject(__uuidof(IAccessible), WParam, Ours);
        Ours->Release();
        if (Result >= 0)
            return Result;
        break;
    }
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(Window, AccessibleProc, AccessibleSubclass);
        delete Facts;
        break;
    default:
        break;
    }
    return ::DefSubclassProc(Window, Message, WParam, LParam);
}

} // namespace

void SpeakAs(HWND Control, LONG Role, std::wstring Name, HWND Label)
{
    ::SetWindowSubclass(Control, AccessibleProc, AccessibleSubclass,
                        reinterpret_cast<DWORD_PTR>(new TFacts{Role, std::move(Name), Label}));
}

void AnnounceAlert(HWND Control) { ::NotifyWinEvent(EVENT_SYSTEM_ALERT, Control, OBJID_CLIENT, CHILDID_SELF); }

} // namespace umorvek::win32
