#pragma once

// Where the system looks for a library the program, or a library it uses, loads by its bare name once it
// runs: on Windows, only the program's folder and the system's, never the current folder nor the folders
// of PATH, where anyone may have put a library of that name. Called first thing in main(), before any
// library is loaded (one source file per system, chosen by CMake).
void RestrictLibrarySearch();
