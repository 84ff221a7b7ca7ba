; The UMorvek setup for 64-bit Windows, built by cmake/WindowsPackages.cmake:
;   makensis -NOCD -INPUTCHARSET UTF8 -DSETTINGS=umorvek-setup.nsh umorvek.nsi
; run in the folder that holds the files to install, after uninstall.nsi. The
; settings file gives VERSION, PUBLISHER, COPYRIGHT, ICON, SETUP_FILE,
; UNINSTALLER_FILE (the built uninstaller), WINDOW when the window program is
; built, and the lists ForEachFile and ForEachProgram.
; Silent use: setup.exe /S [/ALLOWDOWNGRADE] [/D=FOLDER]; the exit codes are
; in common.nsh.

!define FILE_FAILED_TEXT "could not be written"
!define CANCEL_UNCHANGED_TEXT "Cancel leaves UMorvek as it is."
!define CANCEL_UNFINISHED_TEXT "Cancel stops the installation, and UMorvek is not complete until it is installed again."
!include "${__FILEDIR__}\common.nsh"
!include WordFunc.nsh

OutFile "${SETUP_FILE}"
InstallDir "$PROGRAMFILES64\UMorvek"
; An update goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
; A file that cannot be written sets the error flag, which InstallFileAs
; checks, rather than asking NSIS' Abort / Retry / Ignore, whose Ignore
; (a silent run's answer) skips it.
SetOverwrite try

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "UMorvek"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "UMorvek setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

; A newer UMorvek is replaced by this older one only when the user says so:
; by Yes, or by /ALLOWDOWNGRADE on the command line.
Function .onInit
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R0 != ""
    ${VersionCompare} "${VERSION}" "$R0" $R1
    ${GetParameters} $R2
    ClearErrors
    ${GetOptions} "$R2" "/ALLOWDOWNGRADE" $R3
    ${If} $R1 == 2
    ${AndIf} ${Errors}
      ${IfNot} ${Cmd} `MessageBox MB_YESNO|MB_ICONEXCLAMATION "UMorvek $R0 is installed, which is newer than this UMorvek ${VERSION}.$\r$\n$\r$\nReplace it with the older ${VERSION}?" /SD IDNO IDYES`
        !insertmacro Fail ${EXIT_NEWER}
      ${EndIf}
    ${EndIf}
  ${EndIf}
FunctionEnd

; Writes SOURCE, of the build, as NAME in $INSTDIR, asking to try again when
; it cannot be written.
!macro InstallFileAs NAME SOURCE
  ${Do}
    ClearErrors
    File "/oname=${NAME}" "${SOURCE}"
    ${IfNot} ${Errors}
      ${ExitDo}
    ${EndIf}
    Push "$INSTDIR\${NAME}"
    Call AskToRetry
  ${Loop}
!macroend
!macro InstallFile NAME
  !insertmacro InstallFileAs "${NAME}" "${NAME}"
!macroend

; Stops when an entry could not be made (the error flag is set).
!macro CheckEntry WHAT
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "${WHAT} could not be made. UMorvek is not complete until it is installed again." /SD IDOK
    !insertmacro Fail ${EXIT_FILE_FAILED}
  ${EndIf}
!macroend

Section
  SetShellVarContext all
  ; Nothing is changed while UMorvek runs from the folder: Windows lets no
  ; one replace a running program's file.
  Call WaitForPrograms
  ClearErrors
  SetOutPath "$INSTDIR"
  !insertmacro CheckEntry "The folder $INSTDIR"
  !insertmacro ForEachFile InstallFile
  !insertmacro InstallFileAs "uninstall.exe" "${UNINSTALLER_FILE}"

  ClearErrors
!ifdef WINDOW
  CreateShortcut "${SHORTCUT}" "$INSTDIR\umorvek.exe"
!else
  ; A program for the command line alone: its entry opens a console in the
  ; user's own folder where umorvek-cli is a command, and shows its usage.
  ; The system-wide PATH is left as it is.
  CreateShortcut "${SHORTCUT}" "$SYSDIR\cmd.exe" \
      `/k "title UMorvek command line && cd /d "%USERPROFILE%" && set "PATH=$INSTDIR;%PATH%" && umorvek-cli --help"` \
      "$INSTDIR\umorvek-cli.exe" 0
!endif
  !insertmacro CheckEntry "The Start-menu entry ${SHORTCUT}"

  ; The entry in Apps & features, last: an install that stopped on the way
  ; leaves the version that was there listed.
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "UMorvek"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${MAIN_PROGRAM},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  !insertmacro CheckEntry "The Apps & features entry"
SectionEnd
