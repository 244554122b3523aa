/* answer-window <title> <text> <button ID>: finds a shown window whose title begins with that one (the
 * installer adds to its title page by page) and whose controls hold the text (a part of it; "" for any),
 * prints the texts of its controls in UTF-8, one a line, and presses its button of that ID (none for 0), as
 * a user reading it would. Exit code 1 while there is no such window. scripts/test-windows reads the
 * installer's pages and questions with it: Wine's windows show no text to the X server. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static wchar_t wanted[1024];
static wchar_t found[16384];
static HWND match;

static void Append(const wchar_t *text)
{
    const size_t used = wcslen(found);
    if (used + wcslen(text) + 2 < sizeof found / sizeof found[0]) {
        wcscat(found, text);
        wcscat(found, L"\n");
    }
}

static BOOL CALLBACK CollectControl(HWND control, LPARAM unused)
{
    (void)unused;
    wchar_t text[4096];
    if (IsWindowVisible(control) && GetWindowTextW(control, text, 4096) > 0)
        Append(text);
    return TRUE;
}

static BOOL CALLBACK LookAtWindow(HWND window, LPARAM title)
{
    wchar_t text[1024];
    const wchar_t *start = (const wchar_t *)title;
    if (!IsWindowVisible(window) || !GetWindowTextW(window, text, 1024) || wcsncmp(text, start, wcslen(start)))
        return TRUE;
    found[0] = 0;
    EnumChildWindows(window, CollectControl, 0);
    if (wanted[0] && !wcsstr(found, wanted))
        return TRUE;
    match = window;
    return FALSE;
}

/* Built with -municode: the arguments arrive whole, accents included. */
int wmain(int argc, wchar_t **argv)
{
    if (argc != 4 || wcslen(argv[2]) >= sizeof wanted / sizeof wanted[0]) {
        fprintf(stderr, "usage: answer-window <title> <text> <button ID>\n");
        return 2;
    }
    wcscpy(wanted, argv[2]);
    EnumWindows(LookAtWindow, (LPARAM)argv[1]);
    if (!match)
        return 1;
    static char utf8[65536];
    /* The lines as they are, without the console's line ends. */
    _setmode(_fileno(stdout), _O_BINARY);
    WideCharToMultiByte(CP_UTF8, 0, found, -1, utf8, sizeof utf8, NULL, NULL);
    fwrite(utf8, 1, strlen(utf8), stdout);
    const int button = _wtoi(argv[3]);
    if (button)
        PostMessageW(GetDlgItem(match, button), BM_CLICK, 0, 0);
    return 0;
}
