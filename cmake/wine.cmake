# The cross-built programs run under wine: tests through CMAKE_CROSSCOMPILING_EMULATOR, a
# wrapper that finds the Qt and MinGW runtime DLLs and keeps its own wine prefix in the
# build tree. Wine shows the whole host file system as drive Z:.
set(WINE_HOST_DRIVE "Z:")

find_program(WINE_PROGRAM wine)
find_program(WINESERVER_PROGRAM wineserver)
if(NOT WINE_PROGRAM OR NOT WINESERVER_PROGRAM)
    message(FATAL_ERROR "wine is needed to run the Windows build: scripts/deps --windows")
endif()

function(quarnel_windows_path out path)
    string(REPLACE "/" "\\" native "${path}")
    set(${out} "${WINE_HOST_DRIVE}${native}" PARENT_SCOPE)
endfunction()

get_target_property(qt_core_dll Qt5::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(QT_BIN_DIR "${qt_core_dll}" DIRECTORY)
get_filename_component(QT_PLUGIN_DIR "${QT_BIN_DIR}/../plugins" ABSOLUTE)
set(MINGW_RUNTIME_DIRS "")
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know ${dll}")
    endif()
    get_filename_component(dir "${found}" DIRECTORY)
    get_filename_component(dir "${dir}" REALPATH)
    list(APPEND MINGW_RUNTIME_DIRS "${dir}")
endforeach()
list(REMOVE_DUPLICATES MINGW_RUNTIME_DIRS)

# The DLLs as the package ships them, without their debug information (19 MB for the MinGW
# runtime's libstdc++) and page-aligned in their files. Wine reads any other section into the
# memory of every process that loads the DLL, and each process start copies that memory, as
# wine forks the starting process; a page-aligned one it maps from the file. The originals
# stay behind the copies on the path.
set(stripped_runtime "${CMAKE_BINARY_DIR}/runtime")
file(MAKE_DIRECTORY "${stripped_runtime}")
file(GLOB runtime_dlls "${QT_BIN_DIR}/*.dll")
foreach(dll libstdc++-6.dll libwinpthread-1.dll libgcc_s_seh-1.dll)
    set(found "")
    foreach(dir ${MINGW_RUNTIME_DIRS})
        if(NOT found AND EXISTS "${dir}/${dll}")
            set(found "${dir}/${dll}")
        endif()
    endforeach()
    list(APPEND runtime_dlls ${found})
endforeach()
foreach(dll ${runtime_dlls})
    get_filename_component(name "${dll}" NAME)
    # Made again only when its original is newer: a configure runs often.
    if(NOT "${dll}" IS_NEWER_THAN "${stripped_runtime}/${name}")
        continue()
    endif()
    execute_process(COMMAND ${CMAKE_OBJCOPY} --strip-unneeded --file-alignment 4096 "${dll}"
                            "${stripped_runtime}/${name}" RESULT_VARIABLE stripped)
    if(NOT stripped EQUAL 0)
        file(REMOVE "${stripped_runtime}/${name}")
        message(FATAL_ERROR "cannot strip ${dll}")
    endif()
endforeach()

set(dll_path "")
foreach(dir ${stripped_runtime} ${QT_BIN_DIR} ${MINGW_RUNTIME_DIRS})
    quarnel_windows_path(win "${dir}")
    string(APPEND dll_path "${win};")
endforeach()
string(REGEX REPLACE ";$" "" WINE_DLL_PATH "${dll_path}")
quarnel_windows_path(WINE_QT_PLUGIN_PATH "${QT_PLUGIN_DIR}")
set(WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")

# Qt's offscreen platform on Windows reads fonts from one directory, not from the system:
# give it the host's, the fonts the native tests see through fontconfig.
set(font_dir "${CMAKE_BINARY_DIR}/fonts")
file(REMOVE_RECURSE "${font_dir}")
file(MAKE_DIRECTORY "${font_dir}")
file(GLOB_RECURSE host_fonts /usr/share/fonts/*.ttf /usr/share/fonts/*.otf /usr/share/fonts/*.ttc)
foreach(font ${host_fonts})
    get_filename_component(name "${font}" NAME)
    file(CREATE_LINK "${font}" "${font_dir}/${name}" SYMBOLIC)
endforeach()
quarnel_windows_path(WINE_FONT_DIR "${font_dir}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/CMakeFiles/wine-run
               @ONLY)
file(COPY ${CMAKE_BINARY_DIR}/CMakeFiles/wine-run DESTINATION ${CMAKE_BINARY_DIR}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
set(WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_RUN}")
endif()
