// A second, deliberately naive reading of the plan file format: what the tool must print
// for a file, worked out byte by byte. Tests and the fuzzer compare the tool against it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plantest {

struct ModelResult {
  int status = 0;
  std::string script;    // with bare line feeds
  std::string messages;  // standard error, with bare line feeds
  std::int64_t count = 0;
};

// separatorLine: the line after each text; sqlComments: "-- Statement N" headers;
// refusedFor: the clients /x names, a bit each (sqlite3 1, psql 2, sqlcmd 4), for a plan
// file that is read twice (a regular file).
ModelResult ModelExtraction(std::string_view file, const std::string& separatorLine = ";",
                            bool sqlComments = false, unsigned refusedFor = 0);

}  // namespace plantest
