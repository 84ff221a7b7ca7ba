; What the setup (umorvek.nsi) and the uninstaller (uninstall.nsi) share: the
; build's settings, the Apps & features entry and the Start-menu entry they
; make and remove, their exit codes, the wait for a running UMorvek and the
; question when a file fails. Each script defines, before including this,
; what its messages say: FILE_FAILED_TEXT (a file "could not be ..."),
; CANCEL_UNCHANGED_TEXT (what Cancel leaves before anything was changed)
; and CANCEL_UNFINISHED_TEXT (what it leaves once the work has begun).

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all
; Program Files and the machine's Apps & features list need an administrator.
RequestExecutionLevel admin

!include "${SETTINGS}"
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\UMorvek"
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
