# The Windows program: its resources, and what is installed beside it for the installer
# (scripts/build-windows), laid out as Qt finds it: the DLLs beside tidewell.exe, Qt's plugins in their
# folders below it.

# The program's icon (src/ui/tidewell.png) at 16, 24, 32, 48 and 64 pixels, made with icotool.
set(TIDEWELL_ICON ${CMAKE_CURRENT_SOURCE_DIR}/tidewell.ico)
set(TIDEWELL_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/tidewell.manifest)
configure_file(tidewell.manifest.in ${TIDEWELL_MANIFEST} @ONLY)
configure_file(tidewell.rc.in ${CMAKE_CURRENT_BINARY_DIR}/tidewell.rc @ONLY)
target_sources(tidewell PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/tidewell.rc)
# A window program: no console opens beside it.
set_target_properties(tidewell PROPERTIES WIN32_EXECUTABLE ON)

install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets> $<TARGET_FILE:Qt6::Network>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# MariaDB Connector/C, a DLL beside its import library or in the bin folder of its prefix.
find_file(TIDEWELL_MARIADB_DLL libmariadb.dll HINTS ${MARIADB_LIBRARY_DIRS} PATH_SUFFIXES ../bin REQUIRED NO_CACHE)
install(FILES ${TIDEWELL_MARIADB_DLL} DESTINATION .)

# The compiler's own run-time libraries, which Qt and the program share.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE ${path} OR NOT EXISTS ${path})
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${runtime} is")
    endif()
    install(FILES ${path} DESTINATION .)
endforeach()
