#pragma once
// The few controls the system lacks, drawn here: the flat silver push
// button, the small caption button, the title label with its 3-D effect, the
// splitter between list and log, the progress strip, the note in the list's
// header, and the Passes field's digits-only rule.

#include <windows.h>

#include <cstdint>

namespace umorvek::win32 {

// Window classes of this module, registered once per process.
inline constexpr wchar_t LabelEffectClass[] = L"UMorvekLabelEffect";
inline constexpr wchar_t SplitterClass[] = L"UMorvekSplitter";
inline constexpr wchar_t ProgressClass[] = L"UMorvekProgress";
// The rule under the title: its top edge alone, shadow over highlight.
inline constexpr wchar_t BevelClass[] = L"UMorvekBevel";
void RegisterControlClasses();

// The splitter tells its parent where its top edge is dragged to, in the
// parent's client coordinates (WPARAM, signed).
inline constexpr UINT SplitterMoved = WM_APP + 20;

// An owner-drawn button (BS_OWNERDRAW) as the flat silver push button:
// lighter under the mouse, darker and sunken while pressed.
void MakeFlatButton(HWND Button);
void DrawFlatButton(const DRAWITEMSTRUCT& Item, UINT Dpi);

// An owner-drawn button as the caption button that minimizes or closes.
enum class TCaptionGlyph { Minimize, Close };
void DrawCaptionButton(const DRAWITEMSTRUCT& Item, TCaptionGlyph Glyph, UINT Dpi);

// The progress strip: its window text is the label, Permille how far.
void SetProgress(HWND Strip, int Permille);

// A header control that shows its window text as a note at its right end,
// in the room its items leave, where the note fits whole; in the system's
// colours, readable in dark and high-contrast schemes too.
void MakeHeaderNote(HWND Header);
// Whether text of colour Text on Face is dark on light, the look of the
// visual styles.
bool LightScheme(COLORREF Text, COLORREF Face);

// The log: an arrow over its text, Tab moving on rather than staying in it,
// and the window's menu for it in place of the edit field's own.
void MakeLogField(HWND Edit);

// An edit field that takes decimal digits only, up to the largest int32_t,
// its line in the middle of its height.
void MakeDigitsOnly(HWND Edit);
int32_t DigitsValue(HWND Edit);

} // namespace umorvek::win32
