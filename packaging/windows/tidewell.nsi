; The Windows installer of Tidewell, made by scripts/build-windows with Debian's makensis:
;
;   makensis -DVERSION=<a.b.c.d> -DICON=<tidewell.ico> -DINSTALL_FILES=<nsh> -DUNINSTALL_FILES=<nsh> \
;            -DOUTPUT=<setup.exe> tidewell.nsi
;
; The two lists of the program's files are written by the build from the installed program: the first
; creates its folders and puts each file there, the second deletes exactly those files and folders, so
; that the uninstaller leaves whatever the user put beside them (a fbclient.dll, config.ini).
;
; The program keeps config.ini, history.ini, its resume files and journal\ beside tidewell.exe, so it is
; installed for the current user into a folder that user can write: %LOCALAPPDATA%\Programs\Tidewell by
; default, with no administrator rights asked. Silent with /S (and /D=<folder> to choose the folder).

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh

!define NAME "Tidewell"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tidewell"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${NAME}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\Tidewell"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1036 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1036 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1036 "FileDescription" "Installation de ${NAME}, outil de sauvegarde de CliniNova"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\tidewell.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Lancer ${NAME}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "French"

; ---- installation

Section "${NAME}" SectionProgram
    SectionIn RO
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    !include "${INSTALL_FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\tidewell.exe" "" "$INSTDIR\tidewell.exe" 0 \
        SW_SHOWNORMAL "" "Outil de sauvegarde de CliniNova"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tidewell.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Démarrer avec Windows" SectionAutostart
    WriteRegStr HKCU "${RUN_KEY}" "${NAME}" '"$INSTDIR\tidewell.exe"'
SectionEnd

; Installed again without it: the program no longer starts with Windows.
Section "-" SectionAutostartOff
    ${IfNot} ${SectionIsSelected} ${SectionAutostart}
        DeleteRegValue HKCU "${RUN_KEY}" "${NAME}"
    ${EndIf}
SectionEnd

; ---- uninstallation

Section "un.${NAME}" SectionUnProgram
    SectionIn RO
    SetShellVarContext current
    ; A running program holds its files: say so instead of leaving half of them.
    ClearErrors
    FileOpen $0 "$INSTDIR\tidewell.exe" a
    ${If} ${Errors}
        MessageBox MB_ICONSTOP "Fermez ${NAME} avant de le désinstaller." /SD IDOK
        Abort
    ${EndIf}
    FileClose $0

    !include "${UNINSTALL_FILES}"
    Delete "$INSTDIR\tidewell.lock"
    Delete "$INSTDIR\uninstall.exe"

    Delete "$SMPROGRAMS\${NAME}.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "${NAME}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Réglages, historique et journal (config.ini, history.ini, journal)" SectionUnData
    Delete "$INSTDIR\config.ini"
    Delete "$INSTDIR\history.ini"
    Delete "$INSTDIR\mysql_tls.ini"
    Delete "$INSTDIR\ID_deja_fait_*.tmp"
    RMDir /r "$INSTDIR\journal"
SectionEnd

; The folder goes when nothing is left in it.
Section "-un.folder"
    RMDir "$INSTDIR"
SectionEnd
