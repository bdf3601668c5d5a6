// Stands in for the pieces of the static Visual Studio runtime (libcmt, libvcruntime, libc++'s
// own library) that the MSVC-mode build under Wine links without: the start-up that runs
// static initialisers and calls wmain, the /GS cookie, operator new and delete, the standard
// exception classes and the integer formatting libc++ keeps in its library. The C runtime
// itself comes from Wine's ucrtbase. It serves only to compile and test this code with an
// MSVC front end; a real Visual Studio build uses Visual Studio's own start-up and runtime
// (with Control Flow Guard's load configuration), and none of this file.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

extern "C" {

// The UCRT's own start-up calls, declared as its internal headers do (stdlib.h has
// __p___argc and __p___wargv).
enum { crtArgvUnexpanded = 1 };
int __cdecl _configure_wide_argv(int mode);
int __cdecl _initialize_wide_environment(void);
typedef void(__cdecl* Initializer)(void);
void __cdecl _initterm(Initializer* first, Initializer* last);

// Static initialisers sit between these two in the image, as the linker sorts the sections.
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)
__declspec(allocate(".CRT$XCA")) Initializer firstInitializer[] = {nullptr};
__declspec(allocate(".CRT$XCZ")) Initializer lastInitializer[] = {nullptr};

// The /GS cookie, drawn at start-up before any function that checks it has run, from what
// differs between processes and runs, as the real runtime's is: the time, the process and
// thread, the performance counter and where the stack lies. Its top 16 bits stay zero.
std::uintptr_t __security_cookie = 0x2B992DDFA232;
void __cdecl __security_check_cookie(std::uintptr_t cookie) {
  if (cookie != __security_cookie) std::abort();
}
// It changes the cookie, so it must not check it itself, nor be inlined into a function that
// does.
__attribute__((no_stack_protector, noinline)) static void DrawSecurityCookie() {
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  std::uintptr_t cookie = (static_cast<std::uintptr_t>(time.dwHighDateTime) << 32) ^ time.dwLowDateTime;
  cookie ^= static_cast<std::uintptr_t>(GetCurrentProcessId()) << 16;
  cookie ^= GetCurrentThreadId();
  cookie ^= static_cast<std::uintptr_t>(counter.QuadPart) << 24 ^ static_cast<std::uintptr_t>(counter.QuadPart);
  cookie ^= reinterpret_cast<std::uintptr_t>(&cookie);
  cookie &= 0x0000FFFFFFFFFFFFull;
  if (cookie == 0 || cookie == 0x2B992DDFA232) cookie = 0x2B992DDFA233;
  __security_cookie = cookie;
}

// atexit is part of the static runtime; the UCRT has the registration behind it. Wine's
// stdlib.h declares it as imported from a DLL, and a definition of such a name would be
// exported: it is defined under a name of its own, which the linker puts in its place.
int __cdecl _crt_atexit(void(__cdecl* handler)(void));
int __cdecl stmtpick_atexit(void(__cdecl* handler)(void)) { return _crt_atexit(handler); }
#pragma comment(linker, "/alternatename:atexit=stmtpick_atexit")

// What a noexcept function that throws ends in; vcruntime's, which ucrtbase does not export
// on Windows itself (Wine's does).
__declspec(noreturn) void __cdecl __std_terminate(void) { std::abort(); }

int wmain(int argc, wchar_t* argv[]);

int __cdecl wmainCRTStartup(void) {
  DrawSecurityCookie();
  _configure_wide_argv(crtArgvUnexpanded);
  _initialize_wide_environment();
  _initterm(firstInitializer, lastInitializer);
  std::exit(wmain(*__p___argc(), *__p___wargv()));
}

}  // extern "C"

void* operator new(std::size_t size) {
  void* memory = std::malloc(size ? size : 1);
  if (!memory) std::abort();
  return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

// Every type descriptor of the MSVC ABI points to type_info's vftable, which the runtime
// library defines; nothing in this program calls through it (exceptions are matched by the
// descriptors' names), so another class's vftable stands in for it.
#pragma comment(linker, "/alternatename:??_7type_info@@6B@=??_7exception@std@@6B@")

namespace std {

exception::~exception() noexcept {}
const char* exception::what() const noexcept { return "std::exception"; }
bad_alloc::bad_alloc() noexcept {}
bad_alloc::~bad_alloc() noexcept {}
const char* bad_alloc::what() const noexcept { return "std::bad_alloc"; }
bad_array_new_length::bad_array_new_length() noexcept {}
bad_array_new_length::~bad_array_new_length() noexcept {}
const char* bad_array_new_length::what() const noexcept { return "bad_array_new_length"; }

// libc++ keeps the message of a logic_error in a reference-counted string of its library;
// here it is the text it was given, which outlives every use in this program.
__libcpp_refstring::__libcpp_refstring(const char* message) : __imp_(message) {}
__libcpp_refstring::__libcpp_refstring(const __libcpp_refstring& other) noexcept
    : __imp_(other.__imp_) {}
__libcpp_refstring::~__libcpp_refstring() {}
logic_error::logic_error(const char* message) : __imp_(message) {}
logic_error::logic_error(const logic_error& other) noexcept : exception(other), __imp_(other.__imp_) {}
logic_error::~logic_error() noexcept {}
const char* logic_error::what() const noexcept { return __imp_.c_str(); }
length_error::~length_error() noexcept {}
out_of_range::~out_of_range() noexcept {}

inline namespace __1 {
namespace __itoa {
char* __u64toa(std::uint64_t value, char* buffer) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *buffer++ = digits[--count];
  return buffer;
}
}  // namespace __itoa

string to_string(unsigned long long value) {
  char digits[24];
  return string(digits, __itoa::__u64toa(value, digits));
}

}  // namespace __1
}  // namespace std
