# quarnel_room(name [INTERFACE]): the library quarnel_<name> of the folder it is called in,
# a static one, or with INTERFACE one of headers alone. Its headers are included as
# "<name>/file.h" through a folder of the build that holds this room alone, so a file
# reaches the headers of its own room and of the rooms its target links, and no others: an
# include across rooms that the room's CMakeLists does not declare fails to compile.
function(quarnel_room name)
    set(root ${CMAKE_BINARY_DIR}/rooms/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
    if(ARGV1 STREQUAL "INTERFACE")
        add_library(quarnel_${name} INTERFACE)
        target_include_directories(quarnel_${name} INTERFACE ${root})
        target_link_libraries(quarnel_${name} INTERFACE Qt5::Core)
    else()
        add_library(quarnel_${name} STATIC)
        target_include_directories(quarnel_${name} PUBLIC ${root})
        target_link_libraries(quarnel_${name} PUBLIC Qt5::Core)
    endif()
endfunction()
