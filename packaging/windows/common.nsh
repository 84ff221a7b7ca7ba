; What the setup (umorvek.nsi) and the uninstaller (uninstall.nsi) share: the
; build's settings, the entries they make and remove (Apps & features, the
; Start menu, Explorer's menu, "Send to" and the hash reports' type), their
; exit codes, the languages, the wait for a running UMorvek and the
; question when a file fails. Each script defines, before including this,
; what its messages say: FILE_FAILED_TEXT (a file "could not be ..."),
; CANCEL_UNCHANGED_TEXT (what Cancel leaves before anything was changed)
; and CANCEL_UNFINISHED_TEXT (what it leaves once the work has begun).
;
; An install is for all users (Program Files, the machine's entries under
; HKLM, an administrator's work) or for the current user alone
; (%LOCALAPPDATA%\Programs, the user's entries under HKCU, no
; administrator): the registry root SHCTX and the Start menu follow
; SetShellVarContext all or current.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all

!include "${SETTINGS}"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\UMorvek"
; The window's entries in Explorer, under Software\Classes of the install's
; root: the "UMorvek" command on files and folders, which lists them in the
; window, and the type of NAME.hsh, whose opening lists NAME in it for
; Verify. Either only lists: the window asks before anything is done.
!define FILE_MENU_KEY "Software\Classes\AllFilesystemObjects\shell\UMorvek"
!define REPORT_TYPE "UMorvek.HashReport"
!define REPORT_TYPE_KEY "Software\Classes\${REPORT_TYPE}"
!define REPORT_EXTENSION_KEY "Software\Classes\.hsh"
!define SEND_TO_SHORTCUT "$SENDTO\UMorvek.lnk"
!ifdef WINDOW
  !define MAIN_PROGRAM "umorvek.exe"
  !define SHORTCUT "$SMPROGRAMS\UMorvek.lnk"
!else
  !define MAIN_PROGRAM "umorvek-cli.exe"
  !define SHORTCUT "$SMPROGRAMS\UMorvek command line.lnk"
!endif

; The exit codes besides NSIS' own 0 (done) and 1 (cancelled on a page).
; Each failure says why nothing, or not everything, was done.
!define EXIT_FILE_FAILED 2   ; a file could not be written or removed
!define EXIT_RUNNING 3       ; UMorvek is running from the folder; nothing was changed
!define EXIT_NEWER 4         ; a newer UMorvek is installed; nothing was changed
!define EXIT_MODE 5          ; the install mode asked cannot be had (/ALLUSERS without an
                             ; administrator, or with /CURRENTUSER); nothing was changed

Name "UMorvek"
BrandingText "UMorvek ${VERSION}"
!define MUI_ICON "${ICON}"

; Stops with CODE as the exit code: a section's work ends there, shown as
; not completed on the progress page; in .onInit the program ends at once.
!macro Fail CODE
  SetErrorLevel ${CODE}
  Abort
!macroend

; Appends NAME to $R0 when it is running from $INSTDIR. Windows lets no
; program open a running program's file for writing (nor replace or delete
; it), so a file of ours that opens for writing is not running.
!macro AddIfRunning NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ; GENERIC_WRITE, every sharing allowed (only a running program's hold
    ; refuses), OPEN_EXISTING: the file is opened, never made.
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\${NAME}", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .R1'
    ${If} $R1 P= -1
      ${If} $R0 != ""
        StrCpy $R0 "$R0, "
      ${EndIf}
      StrCpy $R0 "$R0${NAME}"
    ${Else}
      System::Call 'kernel32::CloseHandle(p R1)'
    ${EndIf}
  ${EndIf}
!macroend

; Waits until no program of $INSTDIR runs: asks to close them and tries
; again; Cancel, and any silent run, fails with EXIT_RUNNING before anything
; was changed.
Function WaitForPrograms
  Push $R0
  Push $R1
  ${Do}
    StrCpy $R0 ""
    !insertmacro ForEachProgram AddIfRunning
    ${If} $R0 == ""
      ${ExitDo}
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "UMorvek is running from $INSTDIR ($R0).$\r$\n$\r$\nClose every UMorvek window and umorvek-cli command started from there, then press Retry. ${CANCEL_UNCHANGED_TEXT}" /SD IDCANCEL IDRETRY`
      !insertmacro Fail ${EXIT_RUNNING}
    ${EndIf}
  ${Loop}
  Pop $R1
  Pop $R0
FunctionEnd

; Asks to try again what failed on the file taken from the stack; Cancel,
; and any silent run, fails with EXIT_FILE_FAILED.
Function AskToRetry
  Exch $R0
  ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONSTOP "$R0 ${FILE_FAILED_TEXT}.$\r$\n$\r$\nClose the program that may be using it, then press Retry. ${CANCEL_UNFINISHED_TEXT}" /SD IDCANCEL IDRETRY`
    !insertmacro Fail ${EXIT_FILE_FAILED}
  ${EndIf}
  Pop $R0
FunctionEnd

; One language after the pages. Where its file lacks the texts of the mode
; page (MULTIUSER_INSTALLMODEPAGE defined), they are taken from English.nsh
; as MUI would take them, without its warning for each.
!define LANGUAGE_FILES "${NSISDIR}\Contrib\Language files"
!macro Language NAME
  !ifdef MULTIUSER_INSTALLMODEPAGE
    !searchparse /noerrors /file "${LANGUAGE_FILES}\${NAME}.nsh" "MULTIUSER_TEXT_INSTALLMODE_TITLE" LANGUAGE_HAS_MODE_PAGE `"`
    !ifdef LANGUAGE_HAS_MODE_PAGE
      !undef LANGUAGE_HAS_MODE_PAGE
    !else
      !insertmacro EnglishText MULTIUSER_TEXT_INSTALLMODE_TITLE
      !insertmacro EnglishText MULTIUSER_TEXT_INSTALLMODE_SUBTITLE
      !insertmacro EnglishText MULTIUSER_INNERTEXT_INSTALLMODE_TOP
      !insertmacro EnglishText MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS
      !insertmacro EnglishText MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER
    !endif
  !endif
  !insertmacro MUI_LANGUAGE "${NAME}"
!macroend
!macro EnglishText NAME
  !searchparse /file "${LANGUAGE_FILES}\English.nsh" `${NAME} "` ${NAME} `"`
!macroend

; Every language NSIS ships: the one of the user's Windows is shown,
; English, the first, where it is not among them. The texts of our own
; questions stay English.
!macro Languages
  !insertmacro Language "English"
  !insertmacro Language "Afrikaans"
  !insertmacro Language "Albanian"
  !insertmacro Language "Arabic"
  !insertmacro Language "Armenian"
  !insertmacro Language "Asturian"
  !insertmacro Language "Basque"
  !insertmacro Language "Belarusian"
  !insertmacro Language "Bosnian"
  !insertmacro Language "Breton"
  !insertmacro Language "Bulgarian"
  !insertmacro Language "Catalan"
  !insertmacro Language "Corsican"
  !insertmacro Language "Croatian"
  !insertmacro Language "Czech"
  !insertmacro Language "Danish"
  !insertmacro Language "Dutch"
  !insertmacro Language "Esperanto"
  !insertmacro Language "Estonian"
  !insertmacro Language "Farsi"
  !insertmacro Language "Finnish"
  !insertmacro Language "French"
  !insertmacro Language "Galician"
  !insertmacro Language "Georgian"
  !insertmacro Language "German"
  !insertmacro Language "Greek"
  !insertmacro Language "Hebrew"
  !insertmacro Language "Hindi"
  !insertmacro Language "Hungarian"
  !insertmacro Language "Icelandic"
  !insertmacro Language "Indonesian"
  !insertmacro Language "Irish"
  !insertmacro Language "Italian"
  !insertmacro Language "Japanese"
  !insertmacro Language "Korean"
  !insertmacro Language "Kurdish"
  !insertmacro Language "Latvian"
  !insertmacro Language "Lithuanian"
  !insertmacro Language "Luxembourgish"
  !insertmacro Language "Macedonian"
  !insertmacro Language "Malay"
  !insertmacro Language "Mongolian"
  !insertmacro Language "Norwegian"
  !insertmacro Language "NorwegianNynorsk"
  !insertmacro Language "Pashto"
  !insertmacro Language "Polish"
  !insertmacro Language "Portuguese"
  !insertmacro Language "PortugueseBR"
  !insertmacro Language "Romanian"
  !insertmacro Language "Russian"
  !insertmacro Language "ScotsGaelic"
  !insertmacro Language "Serbian"
  !insertmacro Language "SerbianLatin"
  !insertmacro Language "SimpChinese"
  !insertmacro Language "Slovak"
  !insertmacro Language "Slovenian"
  !insertmacro Language "Spanish"
  !insertmacro Language "SpanishInternational"
  !insertmacro Language "Swedish"
  !insertmacro Language "Tatar"
  !insertmacro Language "Thai"
  !insertmacro Language "TradChinese"
  !insertmacro Language "Turkish"
  !insertmacro Language "Ukrainian"
  !insertmacro Language "Uzbek"
  !insertmacro Language "Vietnamese"
  !insertmacro Language "Welsh"
!macroend
