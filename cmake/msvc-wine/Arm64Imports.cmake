# ARM64 import libraries for the DLLs the MSVC-mode exe imports (ucrtbase, kernel32), made
# from the names in Wine's x86-64 ones: a DLL exports the same names on both. A name with no
# code stub beside its import is data.
set(wine_lib /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(imports ${CMAKE_BINARY_DIR}/arm64-imports)
file(MAKE_DIRECTORY ${imports})
find_program(STMTPICK_LLVM_NM NAMES llvm-nm-14 llvm-nm REQUIRED)
find_program(STMTPICK_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool REQUIRED)
set(libraries)
foreach(dll ucrtbase kernel32)
  execute_process(COMMAND ${STMTPICK_LLVM_NM} --defined-only ${wine_lib}/lib${dll}.a
                  OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[0-9a-f]+ I __imp_[^\n]+" imported "${symbols}")
  set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(entry ${imported})
    string(REGEX REPLACE "^[0-9a-f]+ I __imp_" "" name "${entry}")
    string(FIND "${symbols}" " T ${name}\n" stub)
    if(stub EQUAL -1)
      string(APPEND def "  ${name} DATA\n")
    else()
      string(APPEND def "  ${name}\n")
    endif()
  endforeach()
  file(WRITE ${imports}/${dll}.def "${def}")
  execute_process(COMMAND ${STMTPICK_LLVM_DLLTOOL} -m arm64 -D ${dll}.dll -d ${imports}/${dll}.def
                          -l ${imports}/${dll}.lib COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND libraries ${imports}/${dll}.lib)
endforeach()
string(JOIN " " CMAKE_CXX_STANDARD_LIBRARIES ${libraries})
