; The Windows setup program: installs the dashboard for the current user, with no elevation,
; into the user's own programs folder, and an uninstaller that keeps the node's data.
; scripts/package --windows builds it with makensis and these defines:
;   VERSION     the project's version, three numbers
;   FILES       an include that installs the program's files, UNFILES one that removes them
;               (both made by scripts/package)
;   SIZE_KB     what they take on disk
;   COMPANY, COPYRIGHT    as in the program file's version resource
;   OUTFILE     the setup program to write
;   ICON        the dashboard's icon
;   DEMO_CONF   (the demo only) the development node's quarnel.conf, for the data folder
;   SIGN        (only when signing) a command that signs the file it is given in place
; Silent use: setup.exe /S [/DESKTOP] [/D=folder], uninstall.exe /S.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Quarnel Node"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The node's data directory: the dashboard's working directory, set by its shortcuts.
!define DATA_DIR "$APPDATA\Quarnel"
!define SHORTCUT "${PRODUCT}.lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An earlier install's folder, so that an upgrade goes where the last one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails show
ShowUninstDetails show

!ifdef SIGN
!finalize '${SIGN} "%1"'
!uninstfinalize '${SIGN} "%1"'
!endif

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION run_dashboard
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} will be removed from the folder below. The node's data in ${DATA_DIR} (its chain and its settings) stays: delete that folder yourself if you no longer want it."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "${PRODUCT}" sec_program
    SectionIn RO
    SetShellVarContext current
    !include "${FILES}"
    CreateDirectory "${DATA_DIR}"
!ifdef DEMO_CONF
    ; The development node's settings, unless the data folder has its own already.
    SetOutPath "${DATA_DIR}"
    SetOverwrite off
    File "/oname=quarnel.conf" "${DEMO_CONF}"
    SetOverwrite on
!endif
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; A shortcut's working folder is the output path at the time it is made.
    SetOutPath "${DATA_DIR}"
    CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\quarnel-node.exe" "" \
        "$INSTDIR\quarnel-node.exe" 0 SW_SHOWNORMAL "" "${PRODUCT}"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quarnel-node.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    DetailPrint "The node's data goes into ${DATA_DIR}."
SectionEnd

Section /o "Desktop shortcut" sec_desktop
    SetShellVarContext current
    SetOutPath "${DATA_DIR}"
    CreateShortcut "$DESKTOP\${SHORTCUT}" "$INSTDIR\quarnel-node.exe" "" \
        "$INSTDIR\quarnel-node.exe" 0 SW_SHOWNORMAL "" "${PRODUCT}"
SectionEnd

Function .onInit
    SetShellVarContext current
    ; An upgrade keeps a desktop shortcut the user had; /DESKTOP asks for one when silent.
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/DESKTOP" $1
    ${IfNot} ${Errors}
    ${OrIf} ${FileExists} "$DESKTOP\${SHORTCUT}"
        SectionSetFlags ${sec_desktop} ${SF_SELECTED}
    ${EndIf}
FunctionEnd

Function run_dashboard
    SetOutPath "${DATA_DIR}"
    Exec '"$INSTDIR\quarnel-node.exe"'
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\${SHORTCUT}"
    Delete "$DESKTOP\${SHORTCUT}"
    !include "${UNFILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DetailPrint "The node's data in ${DATA_DIR} is kept."
SectionEnd
