; Installer of Vantorel for 64-bit Windows, built by scripts/package-windows.sh with NSIS:
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with the built files> -DOUTFILE=<setup.exe> vantorel.nsi
; The VST3 goes where every Windows host looks for it, the programs and the user's manual (the
; stage's Manual folder) to Program Files, with Start-menu entries and an uninstaller; /S installs
; and uninstalls without questions. Every file and folder it makes is recorded as it goes, in
; installed-files.txt in the install folder, so that an update and the uninstall remove exactly
; what the copy before them installed, and nothing of the user's.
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
!define FILE_LIST "installed-files.txt"
!define START_MENU "$SMPROGRAMS\${PRODUCT}"
; InstallPayload, RecordPayloadFolders and RemoveManual, made with the stage's list of files.
!include "${STAGE}\payload.nsh"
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

; Roots of the recorded paths: I the install folder, V the VST3 folder, S the Start-menu folder.
; Sets $R8 to the root's folder, or to "" for an unknown root.
!macro RootFolder root
    StrCpy $R8 ""
    StrCmp ${root} "I" 0 +2
    StrCpy $R8 "$INSTDIR"
    StrCmp ${root} "V" 0 +2
    StrCpy $R8 "${VST3_DIR}"
    StrCmp ${root} "S" 0 +2
    StrCpy $R8 "${START_MENU}"
!macroend

; Removes what the list of an earlier install names, files first, then its folders deepest first
; and only if empty, and the list itself. $R0 is 1 when there was a list, 0 when there was none
; (a copy from before the list, or no copy). A path that climbs out of its root is not touched.
!macro RemoveListedFunction un
Function ${un}RemoveListed
    StrCpy $R0 0
    ClearErrors
    FileOpen $R1 "$INSTDIR\${FILE_LIST}" r
    IfErrors finished
    StrCpy $R0 1
    ; Written with a byte-order mark; an older or edited list may lack it.
    FileReadWord $R1 $R2
    IntCmp $R2 0xFEFF line
    FileSeek $R1 0 SET
line:
    ClearErrors
    FileReadUTF16LE $R1 $R2
    IfErrors closed
trim:
    StrCpy $R3 $R2 1 -1
    StrCmp $R3 "$\r" +2
    StrCmp $R3 "$\n" 0 +3
    StrCpy $R2 $R2 -1
    Goto trim
    ; "F I Manual\index.html": a kind (F file, D folder), a root and a path under that root.
    StrCpy $R3 $R2 1
    StrCpy $R4 $R2 1 2
    StrCpy $R5 $R2 "" 4
    StrCpy $R6 $R5 1
    StrCmp $R6 "\" line
    StrCpy $R7 0
scan:
    StrCpy $R6 $R5 2 $R7
    StrCmp $R6 "" scanned
    StrCmp $R6 ".." line
    StrCpy $R6 $R5 1 $R7
    StrCmp $R6 ":" line
    StrCmp $R6 "/" line
    IntOp $R7 $R7 + 1
    Goto scan
scanned:
    !insertmacro RootFolder $R4
    StrCmp $R8 "" line
    StrCmp $R5 "" +2
    StrCpy $R8 "$R8\$R5"
    StrCmp $R3 "F" 0 +3
    Delete "$R8"
    Goto line
    StrCmp $R3 "D" 0 line
    RMDir "$R8"
    Goto line
closed:
    FileClose $R1
    Delete "$INSTDIR\${FILE_LIST}"
finished:
FunctionEnd
!macroend
!insertmacro RemoveListedFunction ""
!insertmacro RemoveListedFunction "un."

; One line of the new list, which the install section holds open in $R9.
!macro Record kind root path
    FileWriteUTF16LE $R9 "${kind} ${root} ${path}$\r$\n"
!macroend

Section "Install"
    SetOutPath "$INSTDIR"
    ; What the earlier copy installed goes first, so nothing it had and this one lacks stays.
    Call RemoveListed
    StrCmp $R0 1 earlier_removed
    ; A copy from before the list: its manual by this one's names, its bundle whole (only ours is in it).
    !insertmacro RemoveManual
    RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
earlier_removed:

    SetOutPath "$INSTDIR"
    FileOpen $R9 "$INSTDIR\${FILE_LIST}" w
    FileWriteWord $R9 0xFEFF
    !insertmacro InstallPayload
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    !insertmacro Record F I "Uninstall.exe"

    ; Shortcuts start in the folder that is current when they are made: the programs' own.
    SetOutPath "$INSTDIR"
    CreateDirectory "${START_MENU}"
    CreateShortcut "${START_MENU}\${PRODUCT}.lnk" "$INSTDIR\Vantorel.exe"
    !insertmacro Record F S "${PRODUCT}.lnk"
    CreateShortcut "${START_MENU}\${PRODUCT} Manual.lnk" "$INSTDIR\Manual\index.html"
    !insertmacro Record F S "${PRODUCT} Manual.lnk"
    CreateShortcut "${START_MENU}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\Uninstall.exe"
    !insertmacro Record F S "Uninstall ${PRODUCT}.lnk"
    !insertmacro RecordPayloadFolders
    !insertmacro Record D S ""
    FileClose $R9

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
    Call un.RemoveListed
    StrCmp $R0 1 listed_removed
    ; A copy from before the list: what that installer put in place, by this one's names.
    RMDir /r "${VST3_DIR}\${PRODUCT}.vst3"
    Delete "$INSTDIR\Vantorel.exe"
    Delete "$INSTDIR\vantorel-render.exe"
    Delete "$INSTDIR\Uninstall.exe"
    !insertmacro RemoveManual
    Delete "${START_MENU}\${PRODUCT}.lnk"
    Delete "${START_MENU}\${PRODUCT} Manual.lnk"
    Delete "${START_MENU}\Uninstall ${PRODUCT}.lnk"
    RMDir "${START_MENU}"
listed_removed:
    ; Only if empty: a file of the user's keeps the folder.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
