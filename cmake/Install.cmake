# Installation as a Linux program: `cmake --install <build> --prefix <dir>` puts the program into bin/, the
# OP-Atom plug-in into a folder of the program's own under lib/, and the resources into share/vellorin/. The
# program finds both relative to its own folder, so the installed tree runs from anywhere and may be moved.

include(GNUInstallDirs)

set(VELLORIN_INSTALL_PLUGIN_DIR "${CMAKE_INSTALL_LIBDIR}/vellorin")
set(VELLORIN_INSTALL_RESOURCES_DIR "${CMAKE_INSTALL_DATADIR}/vellorin")
# The plug-in folder as the installed program reaches it from its own folder: "../lib/vellorin", or under a /usr
# prefix the multiarch "../lib/x86_64-linux-gnu/vellorin". The program's run path finds the OP-Atom plug-in there,
# and the program loads the announcement page's library from there.
file(RELATIVE_PATH VELLORIN_PLUGIN_DIR_FROM_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${VELLORIN_INSTALL_PLUGIN_DIR}")

# The program's identifier, and the URL scheme of its commands ("vellorin://add?...", "vellorin://transcode?..."):
# the desktop entry declares them and the program reads them from its bundle information (TLVSharedModels'
# AppInfo), both from these names.
set(VELLORIN_BUNDLE_IDENTIFIER "com.vuvezezovuzu.vellorin")
set(VELLORIN_URL_SCHEME "vellorin")
# The program's identifier: the domain of its defaults, the name its announcement feed is asked with, and the name
# of its desktop entry.
set(VELLORIN_BUNDLE_IDENTIFIER "com.vuvezezovuzu.vellorin")
# The desktop entry that makes the program the handler of its scheme and lists it among the applications.
set(VELLORIN_DESKTOP_ENTRY "${VELLORIN_BUNDLE_IDENTIFIER}.desktop")

# The resources folder as the installed program reaches it from its own folder ("../share/vellorin").
file(RELATIVE_PATH VELLORIN_RESOURCES_FROM_PROGRAM "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${VELLORIN_INSTALL_RESOURCES_DIR}")

# Called once every module is added.
function(vellorin_install_rules)
    install(TARGETS vellorin RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    # The program links the plug-in, so the loader finds it through the program's run path: the build tree's
    # own folders there, the installed plug-in folder once installed.
    set_target_properties(vellorin PROPERTIES INSTALL_RPATH "$ORIGIN/${VELLORIN_PLUGIN_DIR_FROM_PROGRAM}")
    install(TARGETS XQVK_amt_extensions LIBRARY DESTINATION "${VELLORIN_INSTALL_PLUGIN_DIR}")
    # The announcement page's web view, which the program loads from there when it shows a page.
    install(TARGETS VanoMegaphoneWeb LIBRARY DESTINATION "${VELLORIN_INSTALL_PLUGIN_DIR}")
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/" DESTINATION "${VELLORIN_INSTALL_RESOURCES_DIR}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/vellorin.desktop.in" "${PROJECT_BINARY_DIR}/${VELLORIN_DESKTOP_ENTRY}"
                   @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/${VELLORIN_DESKTOP_ENTRY}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
endfunction()
