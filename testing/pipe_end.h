// The system half of a FifoPeer's pipe end: testing/system_posix.cpp and
// testing/system_win32.cpp. Only fifo_peer.cpp uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plantest::pipe_end {

using PipeEnd = std::intptr_t;
constexpr PipeEnd kNoPipe = -1;
PipeEnd Prepare(const std::string& path, bool writer);  // before the tool may open it
PipeEnd Open(const std::string& path, bool writer, PipeEnd prepared);  // waits for the tool
std::ptrdiff_t Write(PipeEnd pipe, const char* data, std::size_t length);
std::ptrdiff_t Read(PipeEnd pipe, char* data, std::size_t length);
void Close(PipeEnd pipe);
// Lets a peer that waits in its open or read go on, when the tool never came.
void Release(const std::string& path, bool writer);

}  // namespace plantest::pipe_end
