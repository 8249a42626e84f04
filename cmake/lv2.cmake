# The LV2 plug-in: the bundle vorna.lv2 beside the VST 2 plug-in folder, with the module (plug-in and
# UI), the Turtle generated from the parameter table and the factory bank, and links to the plug-in
# folder's waves, skin and factory bank (scripts/install copies what they point at).
option(VORNA_LV2 "Build the LV2 plug-in (needs lv2-dev)" ON)
if(NOT VORNA_LV2 OR WIN32)
  return()
endif()

pkg_check_modules(LV2 IMPORTED_TARGET lv2>=1.18)
if(NOT LV2_FOUND)
  message(FATAL_ERROR "The LV2 plug-in needs the LV2 headers (Debian package lv2-dev): run scripts/setup, "
                      "or configure with -DVORNA_LV2=OFF")
endif()

set(VORNA_LV2_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle/vorna.lv2)

file(GLOB lv2_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/lv2/*.cpp)
list(FILTER lv2_srcs EXCLUDE REGEX "_main\\.cpp$")
add_library(vorna_lv2 STATIC ${lv2_srcs})
target_include_directories(vorna_lv2 PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vorna_lv2 PUBLIC vorna_instrument PkgConfig::LV2)

add_library(vorna-lv2 MODULE ${PROJECT_SOURCE_DIR}/src/lv2/lv2_main.cpp)
target_link_libraries(vorna-lv2 PRIVATE vorna_lv2)
set(lv2_ttl_flags)
if(VORNA_GUI)
  target_sources(vorna-lv2 PRIVATE ${PROJECT_SOURCE_DIR}/src/lv2/lv2_ui_main.cpp)
  target_link_libraries(vorna-lv2 PRIVATE vorna_editor X11::X11)
  target_compile_definitions(vorna-lv2 PRIVATE VORNA_EDITOR=1)
else()
  set(lv2_ttl_flags --no-ui)
endif()
target_link_options(vorna-lv2 PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic)
set_target_properties(vorna-lv2 PROPERTIES PREFIX "" OUTPUT_NAME vorna
  LIBRARY_OUTPUT_DIRECTORY ${VORNA_LV2_BUNDLE_DIR})

# The Turtle: ports from the parameter table, presets from the factory bank.
add_executable(vorna-lv2ttl ${PROJECT_SOURCE_DIR}/tools/lv2-ttl/main.cpp)
target_link_libraries(vorna-lv2ttl PRIVATE vorna_instrument)
target_include_directories(vorna-lv2ttl PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_custom_command(
  OUTPUT ${VORNA_LV2_BUNDLE_DIR}/manifest.ttl ${VORNA_LV2_BUNDLE_DIR}/vorna.ttl
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VORNA_LV2_BUNDLE_DIR}/presets
  COMMAND vorna-lv2ttl ${VORNA_LV2_BUNDLE_DIR} ${VORNA_BUNDLE_DIR}/tmp.sav ${lv2_ttl_flags}
  DEPENDS vorna-lv2ttl ${VORNA_BUNDLE_DIR}/tmp.sav
  COMMENT "Writing the LV2 bundle's Turtle"
  VERBATIM)
# The plug-in folder's content, linked.
set(lv2_links)
foreach(item waves skin skin@2x tmp.sav)
  list(APPEND lv2_links COMMAND ${CMAKE_COMMAND} -E create_symlink ../vorna/${item} ${VORNA_LV2_BUNDLE_DIR}/${item})
endforeach()
add_custom_target(vorna-lv2-bundle ALL
  ${lv2_links}
  DEPENDS ${VORNA_LV2_BUNDLE_DIR}/manifest.ttl ${VORNA_LV2_BUNDLE_DIR}/vorna.ttl
  VERBATIM)
add_dependencies(vorna-lv2-bundle vorna-factory-bank vorna-waves)
if(TARGET vorna-skin)
  add_dependencies(vorna-lv2-bundle vorna-skin)
endif()
add_dependencies(vorna-lv2 vorna-lv2-bundle)

# The Debian package: the bundle in lib/lv2, its waves, skins and factory bank linked to the VST 2
# plug-in folder's (one copy on disk).
install(TARGETS vorna-lv2 LIBRARY DESTINATION lib/lv2/vorna.lv2)
install(FILES ${VORNA_LV2_BUNDLE_DIR}/manifest.ttl ${VORNA_LV2_BUNDLE_DIR}/vorna.ttl DESTINATION lib/lv2/vorna.lv2)
install(DIRECTORY ${VORNA_LV2_BUNDLE_DIR}/presets DESTINATION lib/lv2/vorna.lv2)
foreach(item waves skin skin@2x tmp.sav)
  if(item MATCHES "^skin" AND NOT VORNA_GUI)
    continue()
  endif()
  install(CODE "file(CREATE_LINK ../../vst/vorna/${item} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/lv2/vorna.lv2/${item}\" SYMBOLIC)")
endforeach()

if(VORNA_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/lv2 ${CMAKE_BINARY_DIR}/tests/lv2)
endif()
