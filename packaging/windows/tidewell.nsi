; The Windows installer of Tidewell, made by scripts/build-windows with Debian's makensis:
;
;   makensis -DVERSION=<a.b.c.d> -DICON=<tidewell.ico> -DINSTALL_FILES=<nsh> -DUNINSTALL_FILES=<nsh> \
;            -DOUTPUT=<setup.exe> [-DSIGN=<command>] tidewell.nsi
;
; SIGN names a command that signs the file it is given in place (packaging/windows/sign-file): makensis
; runs it on the uninstaller before putting it into the installer, which is signed afterwards.
;
; The two lists of the program's files are written by the build from the installed program: the first
; creates its folders and puts each file there, the second deletes exactly those files and folders, so
; that the uninstaller leaves whatever the user put beside them (a fbclient.dll, config.ini).
;
; The program keeps config.ini, history.ini, its resume files and journal\ beside tidewell.exe, so it is
; installed for the current user into a folder that user can write: %LOCALAPPDATA%\Programs\Tidewell by
; default, with no administrator rights asked. Silent with /S (and /D=<folder> to choose the folder).
;
; Installed over an earlier installation, it replaces the program's files and keeps the others, and keeps
; the start with Windows as it was chosen. A program running from the folder is asked to close first, as
; its close button would close it (see CloseRunningProgram); /S does so without asking.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A file that cannot be replaced stops the installation instead of being left as it was.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinMessages.nsh

!define NAME "Tidewell"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tidewell"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The hidden window of the running program, whose title is its folder (src/app/u_close_request.h).
!define INSTANCE_WINDOW_CLASS "TidewellInstance"
; How long the running program is waited for once asked to close, in half-seconds: an operation in
; progress first goes to its end.
!define CLOSE_WAIT_STEPS 1200

!ifdef SIGN
    !uninstfinalize '"${SIGN}" "%1"' = 0
!endif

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

; ---- the running program

; $0 = 1 while a program runs from $INSTDIR: it holds its lock file open for writing and lets no one else
; open it so; a lock file left by a program that ended opens.
!macro ProgramRuns un
Function ${un}ProgramRuns
    StrCpy $0 0
    ${If} ${FileExists} "$INSTDIR\tidewell.lock"
        ClearErrors
        FileOpen $1 "$INSTDIR\tidewell.lock" a
        ${If} ${Errors}
            StrCpy $0 1
        ${Else}
            FileClose $1
        ${EndIf}
    ${EndIf}
FunctionEnd
!macroend
!insertmacro ProgramRuns ""
!insertmacro ProgramRuns "un."

; Before any file is replaced: the program running from $INSTDIR is asked to close, once the user agrees
; (/S agrees), and waited for; when it does not end, the installation stops with nothing changed (exit
; code 2).
Function CloseRunningProgram
    Call ProgramRuns
    ${If} $0 == 0
        Return
    ${EndIf}
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "${NAME} est ouvert : il doit être fermé pour être mis à jour.$\r$\n$\r$\nCliquez sur OK pour le fermer (une opération en cours se termine d'abord), ou sur Annuler pour quitter l'installation sans rien changer." \
        /SD IDOK IDOK close
    Abort
close:
    DetailPrint "Fermeture de ${NAME}..."
    FindWindow $1 "${INSTANCE_WINDOW_CLASS}" "$INSTDIR"
    ${If} $1 <> 0
        SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
    StrCpy $2 0
    ${Do}
        Call ProgramRuns
        ${If} $0 == 0
            Return
        ${EndIf}
        ${If} $2 >= ${CLOSE_WAIT_STEPS}
            MessageBox MB_RETRYCANCEL|MB_ICONSTOP "${NAME} ne s'est pas fermé. Fermez-le vous-même, puis cliquez sur Réessayer, ou sur Annuler pour quitter l'installation sans rien changer." \
                /SD IDCANCEL IDRETRY close
            Abort
        ${EndIf}
        Sleep 500
        IntOp $2 $2 + 1
    ${Loop}
FunctionEnd

; ---- installation

Section "${NAME}" SectionProgram
    SectionIn RO
    SetShellVarContext current
    Call CloseRunningProgram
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

; Over an earlier installation the box "Démarrer avec Windows" starts as that installation left it, so that
; an upgrade (silent ones too) keeps the choice.
Function .onInit
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        ReadRegStr $1 HKCU "${RUN_KEY}" "${NAME}"
        ${If} $1 == ""
            !insertmacro UnselectSection ${SectionAutostart}
        ${EndIf}
    ${EndIf}
FunctionEnd

; ---- uninstallation

Section "un.${NAME}" SectionUnProgram
    SectionIn RO
    SetShellVarContext current
    ; A running program holds its files: say so instead of leaving half of them.
    Call un.ProgramRuns
    ${If} $0 == 1
        MessageBox MB_ICONSTOP "Fermez ${NAME} avant de le désinstaller." /SD IDOK
        Abort
    ${EndIf}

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
