// The Windows half of the test support's system facts, file helpers and pipe ends.
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "testing/facts.h"
#include "testing/fifo_peer.h"
#include "testing/files.h"
#include "testing/pipe_end.h"
#include "testing/wide_win32.h"

namespace plantest {

// Lines written as text on Windows end in a carriage return and a line feed.
const char* const kNewline = "\r\n";
const bool kWindows = true;

bool UnderWine() {
  // The check is for a function that only ntdll under Wine exports.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void AppendAsAnotherProgram(const std::string& path, const std::string& bytes) {
  // FILE_APPEND_DATA puts every write at the end of the file. The share flags, delete included,
  // let this open succeed while the tool holds the file with sharing.
  HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  DWORD put = 0;
  const BOOL wrote = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(file);
  if (!wrote || put != bytes.size()) throw std::runtime_error("cannot append to " + path);
}

void MarkSparse(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  DWORD ignored = 0;
  // The result is ignored, so a file system without sparse files just leaves the file as it was.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  CloseHandle(file);
}

unsigned long long AllocatedBytes(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  FILE_STANDARD_INFO info = {};
  BOOL known = GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
  CloseHandle(file);
  if (!known) throw std::runtime_error("cannot query " + path);
  // This returns the space the file system reserved, which for a sparse file can be less than the
  // file's length.
  return static_cast<unsigned long long>(info.AllocationSize.QuadPart);
}

// The folder is unused, because named pipes live in their own namespace. The process id and
// counter keep names apart across test processes and within one.
std::string PipePath(const std::string&, const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return "\\\\.\\pipe\\stmtpick-test-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++counter) + "-" + name;
}

namespace pipe_end {


// A single instance is created with 64 KiB buffers. The direction is the test's: a writing peer
// gets an outbound pipe.
PipeEnd Prepare(const std::string& path, bool writer) {
  // Made now, so that the tool finds it whenever it starts.
  HANDLE pipe = CreateNamedPipeW(Wide(path).c_str(),
                                 writer ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  return pipe == INVALID_HANDLE_VALUE ? kNoPipe : reinterpret_cast<PipeEnd>(pipe);
}

PipeEnd Open(const std::string&, bool, PipeEnd prepared) {
  if (prepared == kNoPipe) return kNoPipe;
  HANDLE pipe = reinterpret_cast<HANDLE>(prepared);
  // ConnectNamedPipe waits for the tool to open the pipe. ERROR_PIPE_CONNECTED means the tool
  // opened it before this call, which counts as success.
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
    CloseHandle(pipe);
    return kNoPipe;
  }
  return prepared;
}

std::ptrdiff_t Write(PipeEnd pipe, const char* data, std::size_t length) {
  DWORD put = 0;
  if (!::WriteFile(reinterpret_cast<HANDLE>(pipe), data, static_cast<DWORD>(length), &put, nullptr)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(put);
}

std::ptrdiff_t Read(PipeEnd pipe, char* data, std::size_t length) {
  DWORD got = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(pipe), data, static_cast<DWORD>(length), &got, nullptr)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

void Close(PipeEnd pipe) { CloseHandle(reinterpret_cast<HANDLE>(pipe)); }

void Release(const std::string& path, bool writer) {
  // Opening the opposite end and closing it at once lets a peer still waiting in ConnectNamedPipe
  // return.
  HANDLE other = CreateFileW(Wide(path).c_str(), writer ? GENERIC_READ : GENERIC_WRITE, 0,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
}

}  // namespace pipe_end

// Windows has no fifos here, so PipePath supplies a named pipe instead.
bool MakeFifo(const std::string&) { return false; }

bool RunAsRoot() { return false; }

bool MarkHidden(const std::string& path) {
  std::wstring wide = Wide(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // The hidden bit is added and every other attribute is kept.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

bool IsHidden(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

// This returns the process's ANSI code page, where the POSIX half returns 0.
unsigned AnsiCodePage() { return GetACP(); }


}  // namespace plantest
