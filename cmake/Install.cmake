# What `cmake --install` puts where, and the release packages CPack makes from it.
# Included at the end of the top-level CMakeLists.txt, when every target exists. Only the
# product is installed: the programs, the production plug-in and the maker's guide; tests,
# benchmarks, the simulated plug-in and its tools stay in the build tree.
#
#   Windows (zip)      Updeck.exe, updeck-cli.exe, updeck-sign.exe, Zorlet.dll and the guide
#                      side by side, the layout of a package folder
#   Linux (.deb, .tar.gz)
#                      bin/updeck-cli, bin/updeck-sign, lib/updeck/Zorlet.so (copied into each
#                      package folder by its maker), the udev rule, share/doc/updeck/

include(GNUInstallDirs)

set(UPDECK_MAKERS_README ${PROJECT_SOURCE_DIR}/docs/PACKAGING.md)

if(WIN32)
  set(updeck_bin_dir .)
  set(updeck_plugin_dir .)
  set(updeck_doc_dir .)
else()
  set(updeck_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(updeck_plugin_dir ${CMAKE_INSTALL_LIBDIR}/updeck)
  set(updeck_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/updeck)
endif()

foreach(program Updeck updeck-cli updeck-sign)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${updeck_bin_dir})
  endif()
endforeach()
# A plug-in module: a MODULE library, installed as a library of the package folder.
install(TARGETS Zorlet LIBRARY DESTINATION ${updeck_plugin_dir} RUNTIME DESTINATION ${updeck_plugin_dir})
if(EXISTS ${UPDECK_MAKERS_README})
  install(FILES ${UPDECK_MAKERS_README} DESTINATION ${updeck_doc_dir} RENAME README-makers.md)
endif()

# Linux: the rule that lets the plug-in reach the maker's hubs without root.
if(NOT WIN32)
  file(GLOB updeck_udev_rules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/linux/*.rules)
  if(updeck_udev_rules)
    install(FILES ${updeck_udev_rules} DESTINATION lib/udev/rules.d)
  endif()
endif()

# ---- Release packages (cpack, or the "package" target).
set(CPACK_PACKAGE_NAME updeck)
set(CPACK_PACKAGE_VENDOR "Updeck")
set(CPACK_PACKAGE_VERSION ${UPDECK_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the USB hub controller ICs inside monitors")
set(CPACK_PACKAGE_CONTACT "Updeck maintainers <updeck@localhost>")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Library dependencies (mbedTLS, libusb) from the programs themselves.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The .tar.gz is relocatable: it unpacks to updeck-<version>-linux-<arch>/{bin,lib,share}.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
endif()
set(CPACK_PACKAGE_FILE_NAME updeck-${UPDECK_VERSION}-${CPACK_SYSTEM_NAME})
# The .deb installs under /usr; the archives stay relocatable.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/UpdeckCPackOptions.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "if(CPACK_GENERATOR STREQUAL \"DEB\")\n  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)\nendif()\n")
include(CPack)
