# Fails when a document names another version than project() holds: every "stmtpick X.Y.Z",
# "stmtpick-X.Y.Z" and "stmtpick_X.Y.Z" in the documents, and the newest changelog entry.
# cmake -DVERSION=... -DSOURCE=... -P check-version.cmake
foreach(document README.md doc/DEVELOPING.md doc/README-windows.txt doc/stmtpick.1.in)
  file(READ ${SOURCE}/${document} text)
  string(REGEX MATCHALL "stmtpick[ _-][0-9]+\\.[0-9]+\\.[0-9]+" named "${text}")
  foreach(name IN LISTS named)
    string(REGEX REPLACE "^stmtpick[ _-]" "" version "${name}")
    if(NOT version STREQUAL VERSION)
      message(SEND_ERROR "${document} names ${name}; the version is ${VERSION}")
    endif()
  endforeach()
endforeach()
file(STRINGS ${SOURCE}/CHANGELOG.md headings REGEX "^## ")
list(GET headings 0 newest)
if(NOT newest MATCHES "^## ${VERSION}, ")
  message(SEND_ERROR "CHANGELOG.md's newest entry is \"${newest}\"; the version is ${VERSION}")
endif()
