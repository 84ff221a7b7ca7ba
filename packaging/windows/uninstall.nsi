; The UMorvek uninstaller, built by cmake/WindowsPackages.cmake before the
; setup, once for each install mode (MODE AllUsers or CurrentUser); the
; setup installs the one of its mode as uninstall.exe:
;   makensis -INPUTCHARSET UTF8 -DSETTINGS=umorvek-setup.nsh -DMODE=AllUsers uninstall.nsi
; Silent use: uninstall.exe /S; the exit codes are in common.nsh.
;
; A program of its own rather than the one NSIS writes with the setup: that
; one starts a copy of itself from the temporary folder and ends at once
; with 0, so its caller never learns that the copy failed. This one works
; where it is and ends with what happened; only its own file, which Windows
; does not let a running program remove, and then the folder are removed by
; a copy of it in the temporary folder, started with /FINISH /D=FOLDER, once
; it has ended.

!define FILE_FAILED_TEXT "could not be removed"
!define CANCEL_UNCHANGED_TEXT "Cancel leaves UMorvek installed."
!define CANCEL_UNFINISHED_TEXT "Cancel stops the uninstallation; what is left stays listed under Apps & features, to be uninstalled again."
!include "${__FILEDIR__}\common.nsh"

; Removing an install for all users takes an administrator, one for the
; current user alone does not.
!if "${MODE}" == AllUsers
  RequestExecutionLevel admin
  !define SHELL_CONTEXT all
!else if "${MODE}" == CurrentUser
  RequestExecutionLevel user
  !define SHELL_CONTEXT current
!else
  !error "MODE must be AllUsers or CurrentUser"
!endif

OutFile "${UNINSTALLER_FOLDER}/${MODE}/uninstall.exe"
Caption "$(^UninstallCaption)"

; The uninstaller's texts of the language files: this is a setup of its
; own, not NSIS' uninstaller, which would take them by itself.
!define MUI_PAGE_HEADER_TEXT "$(MUI_UNTEXT_UNINSTALLING_TITLE)"
!define MUI_PAGE_HEADER_SUBTEXT "$(MUI_UNTEXT_UNINSTALLING_SUBTITLE)"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "$(MUI_UNTEXT_FINISH_TITLE)"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "$(MUI_UNTEXT_FINISH_SUBTITLE)"
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "$(MUI_UNTEXT_ABORT_TITLE)"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "$(MUI_UNTEXT_ABORT_SUBTITLE)"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_UNINSTFILESPAGE
!insertmacro Languages

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "UMorvek"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "UMorvek uninstaller"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

Function .onInit
  ClearErrors
  ${GetParameters} $R0
  ${GetOptions} "$R0" "/FINISH" $R1
  ${IfNot} ${Errors}
    ${If} $INSTDIR != ""
      Call Finish
    ${EndIf}
    Quit
  ${EndIf}
  ; The UMorvek this uninstaller belongs to is the one in its own folder.
  StrCpy $INSTDIR "$EXEDIR"
  ${IfNot} ${Cmd} `MessageBox MB_YESNO|MB_ICONQUESTION "Remove UMorvek from $INSTDIR?$\r$\n$\r$\nThe recovery journals of interrupted encryptions and decryptions stay, since a file may still need one." /SD IDYES IDYES`
    SetErrorLevel 1
    Quit
  ${EndIf}
FunctionEnd

; The copy started from the temporary folder: waits up to a minute for the
; uninstaller in $INSTDIR to end, removes it and the folder when nothing
; else is left in it, and itself when Windows starts again, as NSIS' own
; uninstallers do. What is still held then goes at that start as well.
Function Finish
  ${For} $R0 1 300
    Delete "$INSTDIR\uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
      ${ExitFor}
    ${EndIf}
    Sleep 200
  ${Next}
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${Else}
    RMDir "$INSTDIR"
  ${EndIf}
  Delete /REBOOTOK "$EXEPATH"
FunctionEnd

; Removes one file, asking to try again when it cannot be removed. A file
; counts as removed when it is gone, whatever the call said: Wine, for one,
; reports success for a file in a folder it may not write to.
Function RemoveFile
  Exch $R0
  ${Do}
    Delete "$R0"
    ${IfNot} ${FileExists} "$R0"
      ${ExitDo}
    ${EndIf}
    Push "$R0"
    Call AskToRetry
  ${Loop}
  Pop $R0
FunctionEnd

!macro RemoveInstalledFile NAME
  Push "$INSTDIR\${NAME}"
  Call RemoveFile
!macroend

; Removes a registry key of the install's root; one that is still there
; afterwards stops the uninstall, whatever the call said.
Function RemoveKey
  Exch $R0
  DeleteRegKey SHCTX "$R0"
  ClearErrors
  EnumRegKey $R1 SHCTX "$R0" 0
  ${IfNot} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "The registry key $R0 could not be removed. Run this uninstaller again." /SD IDOK
    !insertmacro Fail ${EXIT_FILE_FAILED}
  ${EndIf}
  Pop $R0
FunctionEnd

!macro RemoveKey KEY
  Push "${KEY}"
  Call RemoveKey
!macroend

; Only what the setup put there goes: the folder itself only when nothing
; else is left in it. The recovery journals, in the user's own folders,
; stay, since a file may still need one to be put back. The entries in the
; Start menu, Explorer, "Send to" and Apps & features go only when they
; are this folder's: a later install elsewhere made them its own. A
; report type another program has taken is left to it.
Section
  SetShellVarContext ${SHELL_CONTEXT}
  Call WaitForPrograms
  !insertmacro ForEachFile RemoveInstalledFile

  ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  GetFullPathName /SHORT $R1 "$INSTDIR"
  GetFullPathName /SHORT $R2 "$R0"
  ${If} $R0 != ""
  ${AndIf} $R1 == $R2
    Push "${SHORTCUT}"
    Call RemoveFile
    Push "${SEND_TO_SHORTCUT}"
    Call RemoveFile
    !insertmacro RemoveKey "${FILE_MENU_KEY}"
    !insertmacro RemoveKey "${REPORT_TYPE_KEY}"
    DeleteRegValue SHCTX "${REPORT_EXTENSION_KEY}\OpenWithProgids" "${REPORT_TYPE}"
    ReadRegStr $R0 SHCTX "${REPORT_EXTENSION_KEY}" ""
    ${If} $R0 == "${REPORT_TYPE}"
      DeleteRegValue SHCTX "${REPORT_EXTENSION_KEY}" ""
    ${EndIf}
    DeleteRegKey /ifempty SHCTX "${REPORT_EXTENSION_KEY}\OpenWithProgids"
    DeleteRegKey /ifempty SHCTX "${REPORT_EXTENSION_KEY}"
    ClearErrors
    ReadRegStr $R0 SHCTX "${REPORT_EXTENSION_KEY}\OpenWithProgids" "${REPORT_TYPE}"
    ${IfNot} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "The $\"Open with$\" entry of hash reports could not be removed. Run this uninstaller again." /SD IDOK
      !insertmacro Fail ${EXIT_FILE_FAILED}
    ${EndIf}
    ; SHCNE_ASSOCCHANGED: Explorer reads the types again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    ClearErrors
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${If} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "The Apps & features entry could not be removed. Run this uninstaller again." /SD IDOK
      !insertmacro Fail ${EXIT_FILE_FAILED}
    ${EndIf}
  ${EndIf}

  GetTempFileName $R0
  ClearErrors
  CopyFiles /SILENT "$EXEPATH" "$R0"
  ${IfNot} ${Errors}
    Exec '"$R0" /S /FINISH /D=$INSTDIR'
  ${EndIf}
  ${If} ${Errors}
    Delete "$R0"
    Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
SectionEnd
