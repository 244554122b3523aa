#include "app/u_library_search.h"

void RestrictLibrarySearch()
{
    // dlopen never looks in the current folder for a bare name, and the libraries the program loads name
    // their modules by full path.
}
