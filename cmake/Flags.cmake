# How everything is compiled and linked: warnings, the sanitizers, a distribution's
# hardening, and the Windows builds' link settings. Included before any target.
if(STMTPICK_RUNTIME_SHIM)
  # lld-link straight, so that it embeds the manifest itself: CMake's own link step wants
  # Microsoft's manifest tool.
  set(CMAKE_CXX_LINK_EXECUTABLE
      "<CMAKE_LINKER> /nologo <OBJECTS> /out:<TARGET> <LINK_FLAGS> <LINK_LIBRARIES>")
endif()
if(MSVC)
  # No runtime DLL beside the exe, UTF-8 sources whatever the code page, strict conformance,
  # and Control Flow Guard where Visual Studio's runtime gives its load configuration (the
  # stand-in for it gives none, and a guard flag without one would claim what is not there).
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  add_compile_options(/W4 /permissive- /utf-8)
  if(NOT STMTPICK_RUNTIME_SHIM)
    add_compile_options(/guard:cf)
    add_link_options(/guard:cf)
  endif()
  add_compile_definitions(_CRT_SECURE_NO_WARNINGS)
else()
  add_compile_options(-Wall -Wextra)
endif()
if(STMTPICK_SANITIZE OR STMTPICK_FUZZ)
  # Stop at the first report: a sanitizer finding is a failure, not a warning.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(STMTPICK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(NOT WIN32 AND NOT STMTPICK_SANITIZE AND NOT STMTPICK_FUZZ)
  # A distribution's hardening: checked string and memory functions where the optimizer can
  # check them, stack cookies, and relocations resolved and made read-only at start.
  add_compile_options(-fstack-protector-strong
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
if(MINGW)
  # One stmtpick.exe that runs from any folder, with no runtime DLL beside it; terminal-server
  # aware as an MSVC link makes it, and the same bytes from the same sources.
  add_link_options(-static -Wl,--tsaware -Wl,--no-insert-timestamp)
endif()

