; The UMorvek installer for 64-bit Windows, built by cmake/WindowsPackages.cmake:
;   makensis -NOCD -INPUTCHARSET UTF8 -DSETTINGS=umorvek-setup.nsh umorvek.nsi
; run in the folder that holds the files to install. The settings file gives
; VERSION, PUBLISHER, COPYRIGHT, ICON, OUTFILE, WINDOW when the window program
; is built, and the macros InstallFiles and DeleteFiles.
; Silent use: setup.exe /S [/D=FOLDER], uninstall.exe /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
ManifestSupportedOS all
; Program Files and the machine's Apps & features list need an administrator.
RequestExecutionLevel admin

!include "${SETTINGS}"
!include MUI2.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\UMorvek"
!ifdef WINDOW
  !define MAIN_PROGRAM "umorvek.exe"
  !define SHORTCUT "$SMPROGRAMS\UMorvek.lnk"
!else
  !define MAIN_PROGRAM "umorvek-cli.exe"
  !define SHORTCUT "$SMPROGRAMS\UMorvek command line.lnk"
!endif

Name "UMorvek"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\UMorvek"
; An update goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "UMorvek ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "UMorvek"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "UMorvek setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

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

  ; The entry in Apps & features.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "UMorvek"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${MAIN_PROGRAM},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there goes: the folder itself only when
; nothing else is left in it. The recovery journals, in the user's own
; folders, stay, since a file may still need one to be put back.
Section Uninstall
  SetShellVarContext all
  Delete "${SHORTCUT}"
  !insertmacro DeleteFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
