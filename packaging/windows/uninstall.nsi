; The UMorvek uninstaller, built by cmake/WindowsPackages.cmake before the
; setup, which installs it as uninstall.exe:
;   makensis -INPUTCHARSET UTF8 -DSETTINGS=umorvek-setup.nsh uninstall.nsi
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

OutFile "${UNINSTALLER_FILE}"
Caption "UMorvek Uninstall"

!define MUI_PAGE_HEADER_TEXT "Uninstalling"
!define MUI_PAGE_HEADER_SUBTEXT "Please wait while UMorvek is being uninstalled."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Uninstallation Complete"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Uninstall was completed successfully."
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Uninstallation Aborted"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Uninstall was not completed successfully."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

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

; Only what the setup put there goes: the folder itself only when nothing
; else is left in it. The recovery journals, in the user's own folders,
; stay, since a file may still need one to be put back. The Start-menu and
; Apps & features entries go only when they are this folder's: a later
; install elsewhere made them its own.
Section
  SetShellVarContext all
  Call WaitForPrograms
  !insertmacro ForEachFile RemoveInstalledFile

  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  GetFullPathName /SHORT $R1 "$INSTDIR"
  GetFullPathName /SHORT $R2 "$R0"
  ${If} $R0 != ""
  ${AndIf} $R1 == $R2
    Push "${SHORTCUT}"
    Call RemoveFile
    ClearErrors
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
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
