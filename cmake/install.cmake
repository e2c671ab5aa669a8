# What a build carries beyond the code, and what `cmake --install` puts where:
#   bin/mazewing
#   share/mazewing/assets/          the assets, the generated level scenes among the
#                                   scenes, and the interface font (fonts/)
#   share/applications/mazewing.desktop
#   share/icons/hicolor/256x256/apps/mazewing.png   drawn by the game's own code
# The game finds share/mazewing/assets from its own executable, so an installed tree
# works wherever it is moved and without the source tree.

include(GNUInstallDirs)
set(MAZEWING_INSTALL_ASSETS ${CMAKE_INSTALL_DATADIR}/mazewing/assets)
file(RELATIVE_PATH MAZEWING_ASSETS_FROM_BIN /prefix/${CMAKE_INSTALL_BINDIR}
    /prefix/${MAZEWING_INSTALL_ASSETS})
target_compile_definitions(mazewing_engine_core PRIVATE
    MAZEWING_ASSETS_FROM_BIN="${MAZEWING_ASSETS_FROM_BIN}")

# The interface font, taken from the system's fonts (Debian's fonts-dejavu-core) by
# fontconfig into the generated assets at build time.
find_program(MAZEWING_FC_MATCH fc-match)
if(NOT MAZEWING_FC_MATCH)
    message(FATAL_ERROR "fc-match not found: install the Debian package fontconfig")
endif()
function(mazewing_find_font var pattern)
    execute_process(COMMAND ${MAZEWING_FC_MATCH} -f "%{file}\n%{family}" "${pattern}"
        OUTPUT_VARIABLE found RESULT_VARIABLE status)
    string(REPLACE "\n" ";" found "${found};;")
    list(GET found 0 file)
    list(GET found 1 family)
    if(NOT status EQUAL 0 OR NOT family MATCHES "DejaVu Sans" OR NOT EXISTS "${file}")
        message(FATAL_ERROR "no DejaVu Sans font for '${pattern}' (fontconfig offers "
            "'${file}'): install the Debian package fonts-dejavu-core")
    endif()
    set(${var} "${file}" PARENT_SCOPE)
endfunction()
mazewing_find_font(MAZEWING_FONT_REGULAR "DejaVu Sans:style=Book")
mazewing_find_font(MAZEWING_FONT_BOLD "DejaVu Sans:style=Bold")
set(MAZEWING_FONT_DIR ${MAZEWING_GENERATED_DIR}/fonts)
set(MAZEWING_FONTS ${MAZEWING_FONT_DIR}/DejaVuSans.ttf ${MAZEWING_FONT_DIR}/DejaVuSans-Bold.ttf)
add_custom_command(OUTPUT ${MAZEWING_FONTS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAZEWING_FONT_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${MAZEWING_FONT_REGULAR} ${MAZEWING_FONT_DIR}/DejaVuSans.ttf
    COMMAND ${CMAKE_COMMAND} -E copy ${MAZEWING_FONT_BOLD} ${MAZEWING_FONT_DIR}/DejaVuSans-Bold.ttf
    DEPENDS ${MAZEWING_FONT_REGULAR} ${MAZEWING_FONT_BOLD}
    COMMENT "Taking the interface font into the game's assets"
    VERBATIM)

# The icon.
add_subdirectory(${CMAKE_SOURCE_DIR}/tools/icon ${CMAKE_BINARY_DIR}/tools/icon)
set(MAZEWING_ICON ${MAZEWING_GENERATED_DIR}/icons/mazewing.png)
add_custom_command(OUTPUT ${MAZEWING_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAZEWING_GENERATED_DIR}/icons
    COMMAND mazewing_icon ${MAZEWING_ICON} 256
    DEPENDS mazewing_icon
    COMMENT "Drawing the icon"
    VERBATIM)

add_custom_target(mazewing_generated_assets ALL DEPENDS ${MAZEWING_FONTS} ${MAZEWING_ICON})
add_dependencies(mazewing mazewing_generated_assets)

install(TARGETS mazewing RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${MAZEWING_INSTALL_ASSETS})
install(FILES ${MAZEWING_LEVEL_SCENES} DESTINATION ${MAZEWING_INSTALL_ASSETS}/scenes)
install(FILES ${MAZEWING_FONTS} DESTINATION ${MAZEWING_INSTALL_ASSETS}/fonts)
if(EXISTS /usr/share/doc/fonts-dejavu-core/copyright)
    install(FILES /usr/share/doc/fonts-dejavu-core/copyright
        DESTINATION ${MAZEWING_INSTALL_ASSETS}/fonts RENAME DejaVu-copyright.txt)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/dist/mazewing.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MAZEWING_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
