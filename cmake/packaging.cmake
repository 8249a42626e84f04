# The Debian package (cpack -G DEB in the build folder, see scripts/test-package): the plug-in folder
# under lib/vst, the program, its icons and desktop entry, and the copyright file. `install` builds
# nothing of its own (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY): build the targets of VORNA_PACKAGE_TARGETS
# first. Also the install test of scripts/install.
if(WIN32)
  return()
endif()

set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(VORNA_PACKAGE_TARGETS vorna vorna_clap_module vorna-skin vorna-waves vorna-factory-bank vorna-standalone)
if(VORNA_GUI)
  list(APPEND VORNA_PACKAGE_TARGETS vorna-icons)
endif()
if(TARGET vorna-lv2)
  list(APPEND VORNA_PACKAGE_TARGETS vorna-lv2)
endif()
add_custom_target(vorna-package-content DEPENDS ${VORNA_PACKAGE_TARGETS})

# The plug-in folder whole, as the build assembles it. Hosts search lib/vst (see README).
install(DIRECTORY ${VORNA_BUNDLE_DIR}/ DESTINATION lib/vst/vorna)
# The CLAP module where CLAP hosts search, lib/clap/vorna, with the folder's content linked to lib/vst/vorna.
install(FILES ${VORNA_BUNDLE_DIR}/vorna.clap DESTINATION lib/clap/vorna)
set(clap_links ${CMAKE_BINARY_DIR}/package/clap-links)
file(MAKE_DIRECTORY ${clap_links})
set(clap_linked waves tmp.sav)
if(VORNA_GUI)
  list(APPEND clap_linked skin skin@2x)
endif()
foreach(item ${clap_linked})
  file(CREATE_LINK ../../vst/vorna/${item} ${clap_links}/${item} SYMBOLIC)
endforeach()
install(DIRECTORY ${clap_links}/ DESTINATION lib/clap/vorna)
install(TARGETS vorna-standalone RUNTIME DESTINATION bin)
if(VORNA_GUI)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/share/icons/ DESTINATION share/icons)
endif()
# The program finds the plug-in in /usr/lib/vst by itself.
file(WRITE ${CMAKE_BINARY_DIR}/package/vorna.desktop "[Desktop Entry]
Type=Application
Version=1.0
Name=Vorna
GenericName=Synthesizer
Comment=Polyphonic phase-modulation synthesizer, played through JACK
Exec=vorna --connect
Icon=vorna
Terminal=false
Categories=AudioVideo;Audio;Midi;Music;
Keywords=synthesizer;synth;JACK;MIDI;instrument;
StartupWMClass=Vorna
")
install(FILES ${CMAKE_BINARY_DIR}/package/vorna.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian-copyright DESTINATION share/doc/vorna RENAME copyright)

set(CPACK_PACKAGE_NAME vorna)
set(CPACK_PACKAGE_VENDOR Kestrum)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "polyphonic phase-modulation synthesizer (VST 2, CLAP and LV2 plug-in, JACK program)")
set(CPACK_PACKAGE_DESCRIPTION "Six wavetable operators per voice modulate each other's phase through a full
matrix, with two multimode filters per voice, fifteen insert effects, a step
sequencer, microtuning and a factory bank of 64 programs. The package holds
the Linux VST 2 plug-in (in /usr/lib/vst/vorna), the CLAP plug-in (in
/usr/lib/clap/vorna), the LV2 plug-in (in /usr/lib/lv2/vorna.lv2) and the
standalone program vorna, played through JACK.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrum")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries from dpkg-shlibdeps, and a program for the file dialogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "zenity | kdialog")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)

# The install test checks the whole plug-in folder with its editor's skins: a build with the editor.
if(VORNA_TESTS AND VORNA_GUI)
  add_test(NAME install COMMAND ${PROJECT_SOURCE_DIR}/tests/install/test-install ${CMAKE_BINARY_DIR})
  set_tests_properties(install PROPERTIES TIMEOUT 120)
endif()
