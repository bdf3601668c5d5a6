# stmtpick.exe for Windows on ARM64, in MSVC mode: as toolchain.cmake, for aarch64. It is
# built and its header checked here; no ARM64 Windows runs its tests.
set(STMTPICK_MSVC_ARM64 ON)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
