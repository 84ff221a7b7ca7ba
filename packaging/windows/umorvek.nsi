; The UMorvek setup for 64-bit Windows, built by cmake/WindowsPackages.cmake:
;   makensis -NOCD -INPUTCHARSET UTF8 -DSETTINGS=umorvek-setup.nsh umorvek.nsi
; run in the folder that holds the files to install, after uninstall.nsi
; (once for each install mode). The settings file gives VERSION, PUBLISHER,
; COPYRIGHT, ICON, SETUP_FILE, UNINSTALLER_FOLDER (the built uninstallers,
; in AllUsers\ and CurrentUser\), WINDOW when the window program is built,
; and the lists ForEachFile and ForEachProgram.
; Silent use: setup.exe /S [/ALLUSERS | /CURRENTUSER] [/ALLOWDOWNGRADE]
; [/D=FOLDER]; the exit codes are in common.nsh.

!define FILE_FAILED_TEXT "could not be written"
!define CANCEL_UNCHANGED_TEXT "Cancel leaves UMorvek as it is."
!define CANCEL_UNFINISHED_TEXT "Cancel stops the installation, and UMorvek is not complete until it is installed again."
!include "${__FILEDIR__}\common.nsh"
!include WordFunc.nsh
!include nsDialogs.nsh

; An administrator is asked to confirm and may install for all users; any
; other user installs for themselves without being asked for one.
RequestExecutionLevel highest

OutFile "${SETUP_FILE}"
; A file that cannot be written sets the error flag, which InstallFileAs
; checks, rather than asking NSIS' Abort / Retry / Ignore, whose Ignore
; (a silent run's answer) skips it.
SetOverwrite try

; 1 when the setup runs with an administrator's rights.
Var Admin
; 1 when installing for all users, empty for the current user alone.
Var AllUsers
; The folder /D= gave, which no choice of mode replaces.
Var GivenFolder
; 1 once the section has done all its work: only then is the finish page
; shown.
Var Installed
Var AllUsersButton
Var CurrentUserButton

Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE FinishPagePre
!ifdef WINDOW
  !define MUI_FINISHPAGE_RUN
  !define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!endif
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION ShowReadme
!insertmacro MUI_PAGE_FINISH
; The mode page's texts come from the language files, as NSIS' own
; multi-user page takes them.
!define MULTIUSER_INSTALLMODEPAGE
!insertmacro Languages

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "UMorvek"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "UMorvek setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

; Sets the shell's context, and so SHCTX, for the mode in $AllUsers.
Function SetContext
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

; Sets the context and the folder: /D='s, else where this mode's last
; install went, else Program Files or the user's own programs folder.
Function SetMode
  Call SetContext
  ${If} $GivenFolder != ""
    StrCpy $INSTDIR $GivenFolder
    Return
  ${EndIf}
  ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $INSTDIR != ""
    Return
  ${EndIf}
  ${If} $AllUsers == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\UMorvek"
  ${Else}
    ; FOLDERID_UserProgramFiles: %LOCALAPPDATA%\Programs.
    GetKnownFolderPath $INSTDIR {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs"
    ${EndIf}
    StrCpy $INSTDIR "$INSTDIR\UMorvek"
  ${EndIf}
FunctionEnd

; A newer UMorvek in this mode is replaced by this older one only when the
; user says so: by Yes, or by /ALLOWDOWNGRADE on the command line. Leaves
; 1 on the stack when it may go ahead, 0 when not.
Function MayReplace
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  StrCpy $R3 1
  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R0 != ""
    ${VersionCompare} "${VERSION}" "$R0" $R1
    ${GetParameters} $R2
    ClearErrors
    ${GetOptions} "$R2" "/ALLOWDOWNGRADE" $R2
    ${If} $R1 == 2
    ${AndIf} ${Errors}
      ${IfNot} ${Cmd} `MessageBox MB_YESNO|MB_ICONEXCLAMATION "UMorvek $R0 is installed, which is newer than this UMorvek ${VERSION}.$\r$\n$\r$\nReplace it with the older ${VERSION}?" /SD IDNO IDYES`
        StrCpy $R3 0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $R2
  Pop $R1
  Pop $R0
  Exch $R3
FunctionEnd

; The mode: /ALLUSERS or /CURRENTUSER; else that of the install there is
; (the machine's first, when an administrator runs the setup); else all
; users for an administrator, the current user for anyone else.
Function .onInit
  StrCpy $GivenFolder $INSTDIR
  UserInfo::GetAccountType
  Pop $R0
  ${If} $R0 == "Admin"
    StrCpy $Admin 1
  ${EndIf}
  ${GetParameters} $R2
  ClearErrors
  ${GetOptions} "$R2" "/ALLUSERS" $R3
  ${If} ${Errors}
    StrCpy $R4 ""
  ${Else}
    StrCpy $R4 1
  ${EndIf}
  ClearErrors
  ${GetOptions} "$R2" "/CURRENTUSER" $R3
  ${If} ${Errors}
    StrCpy $R5 ""
  ${Else}
    StrCpy $R5 1
  ${EndIf}
  ${If} $R4 == 1
  ${AndIf} $R5 == 1
    MessageBox MB_OK|MB_ICONSTOP "/ALLUSERS and /CURRENTUSER ask for two installs: give one of them." /SD IDOK
    !insertmacro Fail ${EXIT_MODE}
  ${ElseIf} $R4 == 1
    ${If} $Admin != 1
      MessageBox MB_OK|MB_ICONSTOP "Installing UMorvek for all users needs an administrator: start the setup with $\"Run as administrator$\", or install it for yourself alone." /SD IDOK
      !insertmacro Fail ${EXIT_MODE}
    ${EndIf}
    StrCpy $AllUsers 1
  ${ElseIf} $R5 != 1
  ${AndIf} $Admin == 1
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $R1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
    ${OrIf} $R1 == ""
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  Call SetMode
  ; Run silently there is no page to choose again on.
  ${If} ${Silent}
    Call MayReplace
    Pop $R0
    ${If} $R0 != 1
      !insertmacro Fail ${EXIT_NEWER}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ModePage
  !insertmacro MUI_HEADER_TEXT "$(MULTIUSER_TEXT_INSTALLMODE_TITLE)" "$(MULTIUSER_TEXT_INSTALLMODE_SUBTITLE)"
  nsDialogs::Create 1018
  Pop $R0
  ${NSD_CreateLabel} 0u 0u 300u 30u "$(MULTIUSER_INNERTEXT_INSTALLMODE_TOP)"
  Pop $R0
  ${NSD_CreateRadioButton} 10u 40u 280u 12u "$(MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS)"
  Pop $AllUsersButton
  ${NSD_CreateRadioButton} 10u 56u 280u 12u "$(MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER)"
  Pop $CurrentUserButton
  ${If} $AllUsers == 1
    ${NSD_Check} $AllUsersButton
  ${Else}
    ${NSD_Check} $CurrentUserButton
  ${EndIf}
  ; Only an administrator writes for all users.
  ${If} $Admin != 1
    EnableWindow $AllUsersButton 0
  ${EndIf}
  nsDialogs::Show
FunctionEnd

; The choice made; a No to replacing a newer UMorvek stays on the page.
Function ModePageLeave
  ${NSD_GetState} $AllUsersButton $R0
  ${If} $R0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers ""
  ${EndIf}
  Call SetMode
  Call MayReplace
  Pop $R0
  ${If} $R0 != 1
    Abort
  ${EndIf}
FunctionEnd

Function FinishPagePre
  ${If} $Installed != 1
    Abort
  ${EndIf}
FunctionEnd

; An elevated setup would hand its rights on to what it starts, and a
; window with an administrator's rights takes no drop from the user's own
; Explorer: Explorer starts them as the user.
!macro StartAsUser FILE
  ${If} $Admin == 1
    Exec '"$WINDIR\explorer.exe" "${FILE}"'
  ${Else}
    ExecShell "open" "${FILE}"
  ${EndIf}
!macroend

!ifdef WINDOW
Function StartProgram
  !insertmacro StartAsUser "$INSTDIR\umorvek.exe"
FunctionEnd
!endif

Function ShowReadme
  !insertmacro StartAsUser "$INSTDIR\README.txt"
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
  Call SetContext
  ; Nothing is changed while UMorvek runs from the folder: Windows lets no
  ; one replace a running program's file.
  Call WaitForPrograms
  ClearErrors
  SetOutPath "$INSTDIR"
  !insertmacro CheckEntry "The folder $INSTDIR"
  !insertmacro ForEachFile InstallFile
  ; The uninstaller of this mode: the one for all users asks for an
  ; administrator, the other does not.
  ${If} $AllUsers == 1
    !insertmacro InstallFileAs "uninstall.exe" "${UNINSTALLER_FOLDER}/AllUsers/uninstall.exe"
  ${Else}
    !insertmacro InstallFileAs "uninstall.exe" "${UNINSTALLER_FOLDER}/CurrentUser/uninstall.exe"
  ${EndIf}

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

!ifdef WINDOW
  ; Explorer's ways to the window. Each entry a command gets reaches the
  ; window after "--", as a file and never an option. A command of the
  ; registry gets one entry and Explorer starts it once for each chosen
  ; one, so the menu's is offered for one entry; "Send to" hands the
  ; program every chosen entry at once. "Send to" is the user's own folder
  ; in either mode.
  ; Reports open in UMorvek unless another program has them: then UMorvek
  ; is one of those "Open with" offers. The user's types come before the
  ; machine's, as in HKCR, read here from each root itself.
  ReadRegStr $R0 HKCU "${REPORT_EXTENSION_KEY}" ""
  ${If} $R0 == ""
    ReadRegStr $R0 HKLM "${REPORT_EXTENSION_KEY}" ""
  ${EndIf}
  ClearErrors
  WriteRegStr SHCTX "${FILE_MENU_KEY}" "" "UMorvek"
  WriteRegStr SHCTX "${FILE_MENU_KEY}" "Icon" "$INSTDIR\umorvek.exe,0"
  WriteRegStr SHCTX "${FILE_MENU_KEY}" "MultiSelectModel" "Single"
  WriteRegStr SHCTX "${FILE_MENU_KEY}\command" "" '"$INSTDIR\umorvek.exe" -- "%1"'
  WriteRegStr SHCTX "${REPORT_TYPE_KEY}" "" "UMorvek hash report"
  WriteRegStr SHCTX "${REPORT_TYPE_KEY}\DefaultIcon" "" "$INSTDIR\umorvek.exe,0"
  WriteRegStr SHCTX "${REPORT_TYPE_KEY}\shell\open\command" "" '"$INSTDIR\umorvek.exe" --reports -- "%1"'
  WriteRegStr SHCTX "${REPORT_EXTENSION_KEY}\OpenWithProgids" "${REPORT_TYPE}" ""
  ${If} $R0 == ""
  ${OrIf} $R0 == "${REPORT_TYPE}"
    WriteRegStr SHCTX "${REPORT_EXTENSION_KEY}" "" "${REPORT_TYPE}"
  ${EndIf}
  !insertmacro CheckEntry "The Explorer entries"
  CreateShortcut "${SEND_TO_SHORTCUT}" "$INSTDIR\umorvek.exe"
  !insertmacro CheckEntry "The $\"Send to$\" entry ${SEND_TO_SHORTCUT}"
  ; SHCNE_ASSOCCHANGED: Explorer reads the types again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!endif

  ; The entry in Apps & features, last: an install that stopped on the way
  ; leaves the version that was there listed.
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  ClearErrors
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "UMorvek"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${MAIN_PROGRAM},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  !insertmacro CheckEntry "The Apps & features entry"
  StrCpy $Installed 1
SectionEnd
