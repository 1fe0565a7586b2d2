# What `cmake --install` puts where, and the packages CPack makes of it (make package):
#   Linux    verdeel_1.0.0_amd64.deb and verdeel-1.0.0-Linux.tar.gz: the program in bin/, the
#            README, the Dutch user guide, the licence and the example in share/doc/verdeel/,
#            and Debian's own files: the man page, the copyright file and the changelog.
#   Windows  verdeel-1.0.0-win64.zip: verdeel.exe with the same texts beside it, as .txt files
#            with Windows line ends so that Notepad shows them as they are.
include(GNUInstallDirs)
set(DOCUMENTS README.md docs/handleiding.md LICENSE examples/getallen.txt)

if(WIN32)
  install(TARGETS verdeel RUNTIME DESTINATION .)
  foreach(document ${DOCUMENTS})
    get_filename_component(name ${document} NAME_WE)
    file(READ ${PROJECT_SOURCE_DIR}/${document} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${CMAKE_BINARY_DIR}/package/${name}.txt "${text}")
    install(FILES ${CMAKE_BINARY_DIR}/package/${name}.txt DESTINATION .)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS verdeel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${DOCUMENTS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian wants the man page and the changelog compressed, reproducibly (gzip -9n).
  set(compressed ${CMAKE_BINARY_DIR}/package/verdeel.1.gz ${CMAKE_BINARY_DIR}/package/changelog.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/verdeel.1 > ${CMAKE_BINARY_DIR}/package/verdeel.1.gz
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${CMAKE_BINARY_DIR}/package/changelog.gz
    DEPENDS packaging/debian/verdeel.1 packaging/debian/changelog VERBATIM)
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_BINARY_DIR}/package/verdeel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-Linux)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The verdeel developers <verdeel@verdeel.invalid>")
endif()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The verdeel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "divide whole numbers into groups with even totals")
set(CPACK_PACKAGE_DESCRIPTION "verdeel reads a text file of whole numbers, asks into how many groups
(2 to 12) they are to be divided, places the numbers largest first into the
group with the smallest total and prints each group with its total. Its
dialogue is in Dutch.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Reproducible packages: every file and folder put into them dated at SOURCE_DATE_EPOCH (the
# Makefile sets it to the commit's time), before CPack archives them.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/date_package_files.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
