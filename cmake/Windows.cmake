# The Windows exe's own parts: the MSVC-mode runtime stand-ins, the thread model, stack
# cookies, the manifest and the version resource.
if(STMTPICK_RUNTIME_SHIM)
  # The MSVC-mode build under Wine: the runtime pieces Visual Studio's libraries would give.
  target_sources(stmtpick PRIVATE ${STMTPICK_RUNTIME_SHIM})
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    include(cmake/msvc-wine/Arm64Imports.cmake)
  endif()
endif()
if(MINGW AND CMAKE_CXX_COMPILER MATCHES "-posix$")
  string(REGEX REPLACE "-posix$" "-win32" STMTPICK_WIN32_DRIVER "${CMAKE_CXX_COMPILER}")
  if(EXISTS "${STMTPICK_WIN32_DRIVER}")
    # The win32 thread model for the tool: no winpthreads in an exe that starts no thread.
    set_target_properties(stmtpick PROPERTIES
      CXX_LINKER_LAUNCHER ${CMAKE_SOURCE_DIR}/cmake/link-win32-threads)
  endif()
endif()
if(MINGW)
  # Stack cookies, as MSVC's /GS gives: the tool's own code, linked with libssp.
  target_compile_options(stmtpick_core PRIVATE -fstack-protector-strong)
  target_compile_options(stmtpick PRIVATE -fstack-protector-strong)
  target_link_options(stmtpick_core INTERFACE -fstack-protector-strong)
endif()
if(WIN32)
  # The manifest (supported systems, long paths) and the version resource, from templates.
  configure_file(cmake/stmtpick.rc.in ${CMAKE_BINARY_DIR}/stmtpick.rc @ONLY)
  configure_file(cmake/stmtpick.manifest.in ${CMAKE_BINARY_DIR}/stmtpick.manifest @ONLY)
  if(MSVC AND STMTPICK_RUNTIME_SHIM)
    # lld-link embeds the manifest itself; CMake's manifest tool step wants Microsoft's mt.
    target_link_options(stmtpick PRIVATE /manifest:embed
                        /manifestinput:${CMAKE_BINARY_DIR}/stmtpick.manifest)
    target_compile_definitions(stmtpick PRIVATE STMTPICK_MANIFEST_BY_LINKER)
  elseif(MSVC)
    target_sources(stmtpick PRIVATE ${CMAKE_BINARY_DIR}/stmtpick.manifest)
    target_compile_definitions(stmtpick PRIVATE STMTPICK_MANIFEST_BY_LINKER)
  else()
    # wmain as the entry point: the command line arrives in its wide form.
    target_link_options(stmtpick PRIVATE -municode)
  endif()
  target_sources(stmtpick PRIVATE ${CMAKE_BINARY_DIR}/stmtpick.rc)
endif()

