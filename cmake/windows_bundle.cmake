# The Windows bundle: vorna.dll and vorna.clap beside the skin, waves and factory bank that the
# native build makes (its tools draw and generate them; they do not run here),
# zipped as vorna-windows-<arch>.zip. VORNA_CONTENT_DIR names the native bundle.
set(VORNA_CONTENT_DIR "" CACHE PATH "The native build's bundle folder (skin, waves, tmp.sav) for the Windows bundle")
if(NOT VORNA_CONTENT_DIR)
  return()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(arch x64)
else()
  set(arch x86)
endif()
set(zip ${CMAKE_BINARY_DIR}/vorna-windows-${arch}.zip)
add_custom_target(vorna-bundle ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${VORNA_CONTENT_DIR}/skin ${VORNA_BUNDLE_DIR}/skin
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${VORNA_CONTENT_DIR}/waves ${VORNA_BUNDLE_DIR}/waves
  COMMAND ${CMAKE_COMMAND} -E copy ${VORNA_CONTENT_DIR}/tmp.sav ${VORNA_BUNDLE_DIR}/tmp.sav
  COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/bundle
          ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip vorna/vorna.dll vorna/vorna.clap vorna/skin vorna/waves vorna/tmp.sav
  DEPENDS vorna vorna_clap_module
  BYPRODUCTS ${zip}
  COMMENT "Windows bundle ${zip}"
  VERBATIM)
