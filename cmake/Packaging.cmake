# Installed files and packages: the .deb and tarball on Linux, the zip on Windows.
# The .deb's Maintainer: whoever publishes the package puts their own name and address here.
set(STMTPICK_MAINTAINER "Set STMTPICK_MAINTAINER when publishing <unset@maintainer.invalid>"
    CACHE STRING "The packages' maintainer, as \"Name <address>\"")

# Installed files and packages: the .deb and tarball on Linux, the zip on Windows. Each holds
# the README, the changelog, the license and the sample plan file with its script.
include(GNUInstallDirs)
set(STMTPICK_DOCS ${CMAKE_BINARY_DIR}/doc)
if(WIN32)
  install(TARGETS stmtpick RUNTIME DESTINATION .)
  # Windows users get text files with CR LF line ends and names that Explorer opens; the
  # sample script as stmtpick.exe writes it, with CR LF.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    set(STMTPICK_BUILT_FOR "
This is the build for Windows on ARM64 (Windows 11 on an ARM64 processor,
such as a Snapdragon laptop). It was built from the same sources and its
file was checked, but it runs only on ARM64 Windows, and the tests ran
against the x64 build: use the win64 zip on an x64 processor.
")
    # configure_file gives the template's lines CR LF, not those of a value put in.
    string(REPLACE "\n" "\r\n" STMTPICK_BUILT_FOR "${STMTPICK_BUILT_FOR}")
  else()
    set(STMTPICK_BUILT_FOR "")
  endif()
  configure_file(doc/README-windows.txt ${STMTPICK_DOCS}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${STMTPICK_DOCS}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(CHANGELOG.md ${STMTPICK_DOCS}/CHANGELOG.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(examples/sample.sql ${STMTPICK_DOCS}/sample.sql @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${STMTPICK_DOCS}/README.txt ${STMTPICK_DOCS}/LICENSE.txt
                ${STMTPICK_DOCS}/CHANGELOG.txt DESTINATION .)
  install(FILES examples/sample.qpf ${STMTPICK_DOCS}/sample.sql DESTINATION examples)
else()
  install(TARGETS stmtpick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(CMAKE_OBJCOPY)
    # The compilers' version notes say nothing to a user of the binary.
    add_custom_command(TARGET stmtpick POST_BUILD
                       COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:stmtpick>)
  endif()
  # The man page and the changelog compressed as a distribution wants them: the most
  # compression, and no name or time inside, so that the same sources give the same bytes.
  configure_file(doc/stmtpick.1.in ${STMTPICK_DOCS}/stmtpick.1 @ONLY)
  include(cmake/DebianChangelog.cmake)
  stmtpick_debian_changelog(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${STMTPICK_DOCS}/changelog
                            "${STMTPICK_MAINTAINER}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS CHANGELOG.md)
  foreach(document stmtpick.1 changelog)
    execute_process(COMMAND gzip -9n INPUT_FILE ${STMTPICK_DOCS}/${document}
                    OUTPUT_FILE ${STMTPICK_DOCS}/${document}.gz RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip could not compress ${document}: ${failed}")
    endif()
  endforeach()
  # The README as installed: its links lead to what is installed beside it.
  file(READ README.md readme)
  string(REPLACE "[doc/DEVELOPING.md](doc/DEVELOPING.md)" "doc/DEVELOPING.md in the source code"
         readme "${readme}")
  string(REPLACE "see `LICENSE`" "see `copyright`" readme "${readme}")
  file(WRITE ${STMTPICK_DOCS}/README.md "${readme}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
  install(FILES ${STMTPICK_DOCS}/stmtpick.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${STMTPICK_DOCS}/README.md ${STMTPICK_DOCS}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  install(FILES examples/sample.qpf examples/sample.sql DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The binary carries its C and C++ runtimes (static-pie): lintian reads a position-
  # independent file with no library to load as a shared library that lacks its own.
  file(WRITE ${STMTPICK_DOCS}/lintian-overrides
       "# static-pie: it needs no shared library, so it names none.\n"
       "stmtpick: shared-library-lacks-prerequisites [usr/bin/stmtpick]\n")
  install(FILES ${STMTPICK_DOCS}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME stmtpick)
endif()

set(CPACK_PACKAGE_NAME stmtpick)
set(CPACK_PACKAGE_VENDOR "stmtpick developers")
set(CPACK_PACKAGE_CONTACT "${STMTPICK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    set(CPACK_PACKAGE_FILE_NAME "stmtpick-${PROJECT_VERSION}-arm64")
  else()
    set(CPACK_PACKAGE_FILE_NAME "stmtpick-${PROJECT_VERSION}-win64")
  endif()
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "stmtpick reads a query plan file (an 8-byte header, then one record per SQL
statement) and writes every statement text as a numbered block of a SQL
script, to standard output or to a file. It also repairs plan files whose
header is damaged.")
endif()
include(CPack)

