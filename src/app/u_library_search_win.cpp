#include "app/u_library_search.h"

#include <windows.h>

void RestrictLibrarySearch()
{
    // The libraries the program was linked to are loaded by now, from its folder. From here on a bare
    // name is looked for in the program's folder, System32 and the folders added on purpose.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // And out of the older search order too, which a library may still ask for by a flag of its own.
    SetDllDirectoryW(L"");
}
