; Installer of Vantorel for 64-bit Windows, built by scripts/package-windows.sh with NSIS:
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with the built files> -DOUTFILE=<setup.exe> vantorel.nsi
; The VST3 goes where every Windows host looks for it, the programs and the user's manual (the
; stage's Manual folder) to Program Files, with Start-menu entries and an uninstaller; /S installs
; and uninstalls without questions.
; A 64-bit installer for a 64-bit-only product: it needs no 32-bit layer (WoW64) to run.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include MUI2.nsh
!include FileFunc.nsh

!define PRODUCT "Vantorel"
!define PUBLISHER "PELMORA-AUDIO"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_DIR "$COMMONFILES64\VST3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; RemoveManual: the manual's files, listed when the installer is made.
!include "${STAGE}\manual-files.nsh"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An update goes where the user put the earlier copy, and keeps its one entry in the Apps list.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File "${STAGE}\Vantorel.exe"
    File "${STAGE}\vantorel-render.exe"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; The earlier copy's manual, file by file: the folder may hold something of the user's.
    !insertmacro RemoveManual
    SetOutPath "$INSTDIR\Manual"
    File /r "${STAGE}\Manual\*.*"
    SetOutPath "$INSTDIR"

    ; A bundle left by an earlier version must not keep files this one no longer has.
    RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
    SetOutPath "${VST3_DIR}"
    File /r "${STAGE}\${PRODUCT}.vst3"
    ; Shortcuts start in the folder that is current when they are made: the programs' own.
    SetOutPath "$INSTDIR"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\Vantorel.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} Manual.lnk" "$INSTDIR\Manual\index.html"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\Uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Vantorel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    ; The size the Apps list shows, in KiB: the programs, the manual and the VST3 bundle.
    ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
    ${GetSize} "${VST3_DIR}\${PRODUCT}.vst3" "/S=0K" $3 $4 $5
    IntOp $0 $0 + $3
    ${GetSize} "$INSTDIR\Manual" "/S=0K" $3 $4 $5
    IntOp $0 $0 + $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
    Delete "$INSTDIR\Vantorel.exe"
    Delete "$INSTDIR\vantorel-render.exe"
    Delete "$INSTDIR\Uninstall.exe"
    !insertmacro RemoveManual
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT} Manual.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
