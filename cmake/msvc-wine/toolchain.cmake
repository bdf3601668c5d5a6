# stmtpick.exe in MSVC mode, built on Linux: clang-cl and lld-link against the Windows and C
# runtime headers and import libraries that Wine ships (Debian's clang-14, lld-14, llvm-14,
# libwine-dev, wine64-tools, libc++-14-dev). It checks that the sources build with an MSVC
# front end at /W4, and gives an exe whose behaviour the Windows tests check under Wine.
# compat.h and runtime.cpp stand in for what Visual Studio's headers and static runtime
# would give, only so that the code here compiles and its tests run; a real Visual Studio
# build uses its own start-up and runtime and neither file (see doc/DEVELOPING.md). The
# stand-in has no load configuration, so this exe is linked without /guard:cf: its header
# claims no Control Flow Guard that nothing would enforce.
# toolchain-arm64.cmake sets STMTPICK_MSVC_ARM64 and uses this file for an ARM64 exe.
set(CMAKE_SYSTEM_NAME Windows)
if(STMTPICK_MSVC_ARM64)
  set(CMAKE_SYSTEM_PROCESSOR ARM64)
  set(msvc_target aarch64-pc-windows-msvc)
else()
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(msvc_target x86_64-pc-windows-msvc)
endif()
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_LINKER lld-link)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_AR llvm-lib)

set(wine_include /usr/include/wine/wine)
set(wine_lib /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(msvc_wine_flags
  "--target=${msvc_target} -fms-compatibility-version=19.30 /EHsc /X"
  "-imsvc /usr/lib/llvm-14/include/c++/v1 -imsvc /usr/lib/llvm-14/lib/clang/14.0.6/include"
  "-imsvc ${wine_include}/msvcrt -imsvc ${wine_include}/windows"
  # libc++ on its own, with no vcruntime headers and no library of its own to import from.
  "-D_LIBCPP_NO_VCRUNTIME -D_LIBCPP_DISABLE_EXTERN_TEMPLATE -D_LIBCPP_DISABLE_VISIBILITY_ANNOTATIONS"
  # Wine's headers: WCHAR as wchar_t, and one of their inline functions renamed away from
  # a clang builtin of the same name.
  "-DWINE_UNICODE_NATIVE -D_InterlockedCompareExchange128=wine_InterlockedCompareExchange128"
  "/FI${CMAKE_CURRENT_LIST_DIR}/compat.h")
string(JOIN " " msvc_wine_flags ${msvc_wine_flags})
set(CMAKE_C_FLAGS_INIT "${msvc_wine_flags}")
set(CMAKE_CXX_FLAGS_INIT "${msvc_wine_flags}")
set(CMAKE_RC_FLAGS_INIT "/I ${wine_include}/windows /I ${wine_include}/msvcrt")
set(CMAKE_EXE_LINKER_FLAGS_INIT "/nodefaultlib /entry:wmainCRTStartup")
if(STMTPICK_MSVC_ARM64)
  # Wine here has x86-64 import libraries only: cmake/msvc-wine/Arm64Imports.cmake makes
  # ARM64 ones from their names in the build folder, and names them for the link there.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT} /machine:arm64")
else()
  set(CMAKE_CXX_STANDARD_LIBRARIES
    "${wine_lib}/libucrtbase.a ${wine_lib}/libkernel32.a ${wine_lib}/libvcruntime140.a")
endif()
set(STMTPICK_RUNTIME_SHIM ${CMAKE_CURRENT_LIST_DIR}/runtime.cpp CACHE FILEPATH
    "Start-up and runtime pieces for an MSVC-mode build without Visual Studio's libraries")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
