#include "platform/platform.h"
#include "platform/wide_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <vector>

namespace stmtpick::platform {

const bool kSlashStartsAPath = false;
// FollowLinks marks no target special here.
const char* const kSpecialTargetReason = "it leads to a device";

namespace {

std::wstring Widen(const std::string& text) {
  const std::u16string wide = ToUtf16(text);
  return std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
}

std::string Narrow(const std::wstring& wide) { return FromWide(wide.c_str()); }

// The full path of wide, or "" when the system cannot make one.
std::wstring FullPathName(const std::wstring& wide) {
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return std::wstring();
  full.resize(length);
  return full;
}

// Paths longer than the old 260-character limit are used in their \\?\ form, made from the
// full path; shorter ones are passed as typed, so NUL, CON, trailing dots and slashes keep
// their usual meaning.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Widen(path);
  const std::wstring full = FullPathName(wide);
  if (full.size() < MAX_PATH) return wide;
  if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, with any extension, in any folder:
// the system's devices, never files.
bool IsDeviceName(const std::string& path) {
  const std::string::size_type slash = path.find_last_of("\\/:");
  std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return true;
  return name.size() == 4 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "LPT") == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

// False where tests stand in for a file system that has no FileIdInfo.
bool useFileIdInfo = true;

FileId IdOfHandle(HANDLE handle) {
  FileId id;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return id;
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      id.known = true;
      id.kind = FileKind::CharacterDevice;
      return id;
    case FILE_TYPE_DISK: break;
    default: return id;  // a pipe has no identity to compare
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return id;
  id.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                                                               : FileKind::Regular;
  id.links = info.nNumberOfLinks;
  id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // The 128-bit id with its 64-bit volume serial: the 64-bit file index is not unique on
  // ReFS. File systems without it (FAT32, exFAT, user-mode ones) give the 32-bit volume
  // serial and the 64-bit index, which is unique there. An id of 0 (some network shares)
  // leaves the file unknown.
  FILE_ID_INFO ids;
  if (useFileIdInfo && GetFileInformationByHandleEx(handle, FileIdInfo, &ids, sizeof ids)) {
    std::memcpy(&id.index, ids.FileId.Identifier, sizeof id.index);
    std::memcpy(&id.indexHigh, ids.FileId.Identifier + sizeof id.index, sizeof id.indexHigh);
    id.volume = ids.VolumeSerialNumber;
  } else {
    id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.indexHigh = 0;
    id.volume = info.dwVolumeSerialNumber;
  }
  id.known = id.index != 0 || id.indexHigh != 0;
  return id;
}

HANDLE HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// Opening for no access at all still yields the file's identity, and never blocks.
HANDLE OpenToLookAt(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FilePtr StreamOn(HANDLE handle, bool append, bool text) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int flags = (append ? _O_APPEND : 0) | (text ? _O_TEXT : _O_BINARY);
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FilePtr stream(_fdopen(descriptor, append ? (text ? "at" : "ab") : (text ? "wt" : "wb")));
  if (!stream) {
    _close(descriptor);
    return nullptr;
  }
  std::setvbuf(stream.get(), nullptr, _IONBF, 0);
  return stream;
}

}  // namespace

std::string FromWide(const wchar_t* text) {
  return FromUtf16(reinterpret_cast<const char16_t*>(text));
}

std::string LastError() {
  DWORD code = GetLastError();
  const int runtimeError = errno;
  // Wide, then the tool's own UTF-8: messages are written out by WriteMessage.
  wchar_t text[512];
  DWORD length = code == 0 ? 0
                           : FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, code, 0, text, 512, nullptr);
  if (length == 0) return std::strerror(runtimeError);
  // The system's text ends in a full stop and CR LF; the line around it has its own end.
  while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' ||
                        text[length - 1] == L' ' || text[length - 1] == L'.')) {
    --length;
  }
  return FromWide(std::wstring(text, length).c_str());
}

std::string FolderOf(const std::string& path) {
  std::string::size_type end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

namespace {

bool SameLetter(wchar_t a, wchar_t b) {
  return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// * any run of characters, ? any one, letters in either case: the long name alone decides,
// not the short 8.3 name that FindFirstFileW also matches ("*.qpf" would find "a.qpfx").
bool Matches(const wchar_t* pattern, const wchar_t* name) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name != L'\0') {
    if (*pattern == L'*') {
      star = ++pattern;
      resume = name;
    } else if (*pattern != L'\0' && (*pattern == L'?' || SameLetter(*pattern, *name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == L'\0';
}

}  // namespace

std::vector<std::string> ExpandPattern(const std::string& argument) {
  const std::string folder = FolderOf(argument);
  const std::wstring pattern = Widen(argument.substr(folder.size()));
  if (pattern.find_first_of(L"*?") == std::wstring::npos) return {argument};
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(Widen(argument).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (Matches(pattern.c_str(), found.cFileName)) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  if (names.empty()) return {argument};
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::wstring& name : names) paths.push_back(folder + FromWide(name.c_str()));
  return paths;
}

std::string HeldAgainstReplacement(const std::string& path) {
  HANDLE handle = CreateFileW(SystemPath(path).c_str(), DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return std::string();
  }
  return GetLastError() == ERROR_SHARING_VIOLATION
             ? "another program holds it open and does not let it be replaced"
             : std::string();
}

bool NamesAStream(const std::string& path) {
  std::string name = path;
  // \\?\ and \\.\ say nothing of a stream, and neither does a drive's colon.
  if (name.compare(0, 4, "\\\\?\\") == 0 || name.compare(0, 4, "\\\\.\\") == 0) name.erase(0, 4);
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    name.erase(0, 2);
  }
  const std::string::size_type slash = name.find_last_of("\\/");
  return name.find(':', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

int VectorLevel() {
#if defined(__GNUC__) && defined(__x86_64__)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) return 2;
  return __builtin_cpu_supports("ssse3") ? 1 : 0;
#else
  return 0;
#endif
}

// A pipe's buffer is its creator's choice here.
void RaisePipeBuffer(std::FILE*) {}

bool NamesAPipe(const std::string& path) {
  if (path.size() < 9) return false;
  std::string start = path.substr(0, 9);
  for (char& c : start) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return start == "\\\\.\\pipe\\";
}

char SeparatorByte(const char* afterLetter) {
  const std::string text = afterLetter;
  std::wstring character = Widen(text.substr(0, CharacterLength(text, 0)));
  char bytes[8] = {};
  int written = WideCharToMultiByte(CP_ACP, 0, character.c_str(), static_cast<int>(character.size()),
                                    bytes, sizeof bytes, nullptr, nullptr);
  return written > 0 ? bytes[0] : '?';
}

namespace {

// The code page a reader of a pipe or file most likely expects: the console's, where the
// process has one (PowerShell reads a native program in it; 65001 after chcp 65001), else
// the ANSI code page. A character it lacks becomes ?, never a look-alike.
std::string InReadersCodePage(const std::string& text) {
  std::wstring wide = Widen(text);
  if (wide.empty()) return text;
  DWORD process = 0;
  const UINT console = GetConsoleProcessList(&process, 1) > 0 ? GetConsoleOutputCP() : 0;
  const UINT codePage = console != 0 ? console : GetACP();
  // UTF-8 and a few others take no flags and no default character.
  const bool mapsAll = codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == 54936 ||
                       (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
                       (codePage >= 57002 && codePage <= 57011) || codePage == 42;
  const DWORD flags = mapsAll ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = mapsAll ? nullptr : "?";
  const int size = static_cast<int>(wide.size());
  int needed = WideCharToMultiByte(codePage, flags, wide.c_str(), size, nullptr, 0, fallback, nullptr);
  if (needed <= 0) return text;
  std::string shown(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(codePage, flags, wide.c_str(), size, &shown[0], needed, fallback, nullptr);
  return shown;
}

}  // namespace

bool WriteMessage(std::FILE* stream, const char* text, std::size_t length) {
  const std::string utf8(text, length);
  HANDLE handle = HandleOf(stream);
  DWORD mode = 0;
  if (GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode)) {
    std::fflush(stream);
    const std::wstring wide = Widen(utf8);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  const std::string shown = InReadersCodePage(utf8);
  return std::fwrite(shown.data(), 1, shown.size(), stream) == shown.size();
}

void ProtectStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    // -2 is what the runtime documents for 0 to 2 when the process started without them.
    const intptr_t handle = _get_osfhandle(descriptor);
    if (handle != -1 && handle != -2) continue;
    int opened = _open("NUL", _O_RDONLY | _O_BINARY);
    if (opened >= 0 && opened != descriptor) {
      _dup2(opened, descriptor);
      _close(opened);
    }
  }
}

FilePtr OpenForReading(const std::string& path) {
  // Shared for writing, renaming and deleting: the program that writes plan files is never
  // kept from its work by a run that reads one.
  HANDLE handle = CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FilePtr stream(_fdopen(descriptor, "rb"));
  if (!stream) _close(descriptor);
  return stream;
}

void UseFileIdInfo(bool use) { useFileIdInfo = use; }

FileId IdOfStream(std::FILE* stream) { return IdOfHandle(HandleOf(stream)); }

PathState IdOfPath(const std::string& path, FileId* id) {
  HANDLE handle = OpenToLookAt(SystemPath(path));
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A device that is not there (LPT1 with no port) is no file to create.
    if (IsDeviceName(path)) return PathState::Unknown;
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathState::Missing
                                                                          : PathState::Unknown;
  }
  *id = IdOfHandle(handle);
  CloseHandle(handle);
  return id->known || id->kind == FileKind::CharacterDevice ? PathState::Found : PathState::Unknown;
}

namespace {
std::wstring LinkTargetOf(const std::wstring& path);
}  // namespace

LinkTarget FollowLinks(const std::string& path) {
  LinkTarget target{path, false};
  std::wstring wide = SystemPath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return target;
  }
  HANDLE handle = OpenToLookAt(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    // A link to nothing: a replacement goes to the file it names, and the link stays a link.
    const std::wstring named = LinkTargetOf(wide);
    if (!named.empty()) target.path = Narrow(named);
    return target;
  }
  wchar_t final[32768];
  DWORD length = GetFinalPathNameByHandleW(handle, final, 32768, FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (length > 0 && length < 32768) target.path = Narrow(std::wstring(final, length));
  return target;
}

namespace {

// What a stop undoes, in three slots, each set and cleared by the one object that owns it;
// the console handler runs on a thread of its own, so every write of the run and every
// change to a slot happens inside the gate.
// An append's cut-back. Its own handle writes at the end only; a second one, of the run's
// own, cuts back.
struct CutSlot {
  HANDLE cut = INVALID_HANDLE_VALUE;
  std::uint64_t to = 0;
  std::wstring created;  // removed after the cut: this run made the file
  HANDLE appended = INVALID_HANDLE_VALUE;
  bool ownsCut = false;
  bool text = false;         // the append's stream writes CR LF for each line feed
  std::uint64_t runEnd = 0;  // where the run's own bytes end: more is another program's
  const std::string* foreign = nullptr;
};
// A replacement between losing its delete-on-close and the rename.
struct RemoveSlot {
  std::wstring temporary;
};
// A kept copy, written back into a file written in place, then deleted.
struct RestoreSlot {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  HANDLE copy = INVALID_HANDLE_VALUE;
  const std::string* notRestored = nullptr;  // said when it cannot be put back
};
CutSlot cutSlot;
RemoveSlot removeSlot;
RestoreSlot restoreSlot;

// Clears the append's slot; a cutting handle of the run's own is closed.
void ClearCutSlot() {
  if (cutSlot.ownsCut) CloseHandle(cutSlot.cut);
  cutSlot = CutSlot();
}

// Whether the file an append opened writes text, so that its bytes on the disk can be counted.
HANDLE textAppend = INVALID_HANDLE_VALUE;
SRWLOCK gate = SRWLOCK_INIT;
// The run's messages not yet written (/d), said first by a stop.
const char* heldText = nullptr;
const std::atomic<std::size_t>* heldLength = nullptr;

class InsideGate {
 public:
  InsideGate() { AcquireSRWLockExclusive(&gate); }
  ~InsideGate() { ReleaseSRWLockExclusive(&gate); }
};

// Copies the first size bytes, by position: neither handle's file pointer matters.
bool CopyHandle(HANDLE from, HANDLE to, std::uint64_t size) {
  char buffer[65536];
  for (std::uint64_t at = 0; at < size;) {
    OVERLAPPED position = {};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buffer, size - at)), got = 0;
    if (!ReadFile(from, buffer, want, &got, &position) || got == 0) return false;
    DWORD put = 0;
    if (!WriteFile(to, buffer, got, &put, &position) || put != got) return false;
    at += got;
  }
  return true;
}

bool SetDeleteOnClose(HANDLE handle, bool remove);

void Say(const std::string& text) {
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
}

bool CutTo(HANDLE handle, std::uint64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// The registered undos, inside the gate: a kept copy goes back and is deleted once the file
// is whole and flushed, else it stays; an append is cut back while the file holds only the
// run's bytes after its old end, and a file the run made is removed while its name leads
// to it.
bool RestoreRegistered() {
  if (restoreSlot.copy == INVALID_HANDLE_VALUE) return true;
  if (CopyHandle(restoreSlot.copy, restoreSlot.file, restoreSlot.size) &&
      CutTo(restoreSlot.file, restoreSlot.size) && FlushFileBuffers(restoreSlot.file)) {
    SetDeleteOnClose(restoreSlot.copy, true);
    return true;
  }
  if (restoreSlot.notRestored) Say(*restoreSlot.notRestored);
  return false;
}

CutBack CutRegistered() {
  if (cutSlot.cut == INVALID_HANDLE_VALUE) return CutBack::Done;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(cutSlot.cut, &size)) return CutBack::Failed;
  if (static_cast<std::uint64_t>(size.QuadPart) != cutSlot.runEnd) {
    if (cutSlot.foreign) Say(*cutSlot.foreign);
    return CutBack::Foreign;
  }
  if (!CutTo(cutSlot.cut, cutSlot.to)) return CutBack::Failed;
  if (!cutSlot.created.empty()) {
    HANDLE named = OpenToLookAt(cutSlot.created);
    const bool same = named != INVALID_HANDLE_VALUE && SameFile(IdOfHandle(named), IdOfHandle(cutSlot.cut));
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    if (same) DeleteFileW(cutSlot.created.c_str());
  }
  return CutBack::Done;
}

BOOL WINAPI OnStop(DWORD) {
  // Taken for good: no write of the run is under way, and none follows.
  AcquireSRWLockExclusive(&gate);
  if (heldText && heldLength) Say(std::string(heldText, heldLength->load()));
  RestoreRegistered();
  CutRegistered();
  if (!removeSlot.temporary.empty()) DeleteFileW(removeSlot.temporary.c_str());
  // No exit handlers: they would flush streams the main thread may hold.
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

bool SetDeleteOnClose(HANDLE handle, bool remove) {
  // The member is named DeleteFile, which some headers turn into DeleteFileA or DeleteFileW.
  FILE_DISPOSITION_INFO disposition = {static_cast<BOOLEAN>(remove)};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// The full path: ReplaceFileW fails on some relative names (seen under Wine, error 267).
std::wstring FullPath(const std::string& path) {
  const std::wstring wide = SystemPath(path);
  const std::wstring full = FullPathName(wide);
  return full.empty() ? wide : full;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Puts the file from in the place of to in one step. A target that exists is replaced with
// ReplaceFileW, which keeps its security and owner; one held open for a moment (a virus
// scanner, an indexer) is tried again for about a second. The replaced file goes to a
// backup name of the tool's own, removed afterwards: without one, some implementations make
// a temporary file of their own and leave it behind when the replace fails.
bool MoveOver(const std::string& from, const std::string& to) {
  const std::wstring source = FullPath(from);
  const std::wstring target = FullPath(to);
  const std::wstring backup = source + L".old";
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (!Exists(target) && GetLastError() == ERROR_FILE_NOT_FOUND) {
      return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }
    const BOOL replaced = ReplaceFileW(target.c_str(), source.c_str(), backup.c_str(),
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    const DWORD error = GetLastError();
    // Where the replacement could not follow, the old file is only at the backup name.
    if (!replaced && !Exists(target) && Exists(backup)) {
      MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    }
    if (Exists(target)) DeleteFileW(backup.c_str());
    if (replaced) return true;
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
        error != ERROR_UNABLE_TO_REMOVE_REPLACED && error != ERROR_LOCK_VIOLATION) {
      return false;
    }
    Sleep(100);
  }
  return false;
}

HANDLE CreateNew(const std::wstring& path, DWORD access, DWORD share) {
  return CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// What a symbolic link names, as stored in it, a relative target taken from the link's
// folder; "" when path is no symbolic link. It works for a link to nothing, where opening
// the link itself fails.
std::wstring LinkTargetOf(const std::wstring& path) {
  HANDLE link = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (link == INVALID_HANDLE_VALUE) return std::wstring();
  // The layout of a symbolic link's reparse data (REPARSE_DATA_BUFFER in the driver kit).
  struct SymbolicLinkData {
    DWORD tag;
    WORD dataLength, reserved;
    WORD substituteOffset, substituteLength, printOffset, printLength;
    ULONG flags;
    WCHAR names[1];
  };
  static_assert(offsetof(SymbolicLinkData, names) == 20, "reparse data layout");
  std::vector<char> buffer(16 * 1024);
  DWORD got = 0;
  const BOOL read = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                    static_cast<DWORD>(buffer.size()), &got, nullptr);
  CloseHandle(link);
  const auto* data = reinterpret_cast<const SymbolicLinkData*>(buffer.data());
  if (!read || got < offsetof(SymbolicLinkData, names) || data->tag != IO_REPARSE_TAG_SYMLINK) {
    return std::wstring();
  }
  const std::size_t namesEnd = got - offsetof(SymbolicLinkData, names);
  auto name = [&](WORD offset, WORD length) {
    if (offset + static_cast<std::size_t>(length) > namesEnd) return std::wstring();
    return std::wstring(data->names + offset / sizeof(WCHAR), length / sizeof(WCHAR));
  };
  std::wstring target = name(data->printOffset, data->printLength);
  if (target.empty()) target = name(data->substituteOffset, data->substituteLength);
  if (target.compare(0, 4, L"\\??\\") == 0) target.erase(0, 4);
  if (target.empty()) return target;
  constexpr ULONG kRelative = 1;  // SYMLINK_FLAG_RELATIVE
  if (data->flags & kRelative) {
    const std::wstring::size_type end = path.find_last_of(L"\\/");
    target = (end == std::wstring::npos ? std::wstring() : path.substr(0, end + 1)) + target;
  }
  return target;
}

}  // namespace

void HandleStops() { SetConsoleCtrlHandler(OnStop, TRUE); }

void CutBackOnStop(std::FILE* stream, std::uint64_t size, const std::string* createdPath,
                   const std::string& foreignMessage) {
  InsideGate inside;
  ClearCutSlot();
  const HANDLE handle = HandleOf(stream);
  // The same open file for writing anywhere, without going by its name again.
  HANDLE cut = ReOpenFile(handle, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  cutSlot.ownsCut = cut != INVALID_HANDLE_VALUE;
  cutSlot.cut = cutSlot.ownsCut ? cut : handle;
  cutSlot.appended = handle;
  cutSlot.text = handle == textAppend;
  cutSlot.to = size;
  cutSlot.runEnd = size;
  cutSlot.foreign = &foreignMessage;
  cutSlot.created = createdPath ? SystemPath(*createdPath) : std::wstring();
}

void ForgetCutBack() {
  InsideGate inside;
  ClearCutSlot();
}

void SayOnStop(const char* data, const std::atomic<std::size_t>* length) {
  InsideGate inside;
  heldText = data;
  heldLength = length;
}

CutBack CutBackNow() {
  InsideGate inside;
  const CutBack result = CutRegistered();
  ClearCutSlot();
  return result;
}

void OutputDelivered() {}

std::size_t Write(std::FILE* stream, const void* data, std::size_t length) {
  InsideGate inside;
  const HANDLE handle = HandleOf(stream);
  if (cutSlot.appended == INVALID_HANDLE_VALUE || handle != cutSlot.appended) {
    return std::fwrite(data, 1, length, stream);
  }
  // An append goes past the C runtime, whose append seeks to the end and then writes: each
  // piece is one write at the end of the file as the system finds it then, so another
  // program's appends meanwhile are never written over.
  const char* text = static_cast<const char*>(data);
  std::vector<char> piece;
  piece.reserve(cutSlot.text ? 2 * 65536 : 0);
  std::size_t done = 0;
  while (done < length) {
    const std::size_t take = std::min<std::size_t>(length - done, cutSlot.text ? 65536 : length - done);
    const char* bytes = text + done;
    DWORD size = static_cast<DWORD>(take);
    if (cutSlot.text) {
      piece.clear();
      for (std::size_t i = 0; i < take; ++i) {
        if (bytes[i] == '\n') piece.push_back('\r');
        piece.push_back(bytes[i]);
      }
      bytes = piece.data();
      size = static_cast<DWORD>(piece.size());
    }
    OVERLAPPED atTheEnd = {};
    atTheEnd.Offset = 0xFFFFFFFF;
    atTheEnd.OffsetHigh = 0xFFFFFFFF;
    DWORD put = 0;
    // A failure leaves its reason in GetLastError; the caller sees the short count.
    if (!WriteFile(handle, bytes, size, &put, &atTheEnd) || put != size) return done;
    cutSlot.runEnd += size;
    done += take;
  }
  return done;
}

FilePtr OpenForWriting(const std::string& path, bool append, bool text, bool* created,
                       bool readToo) {
  std::wstring wide = SystemPath(path);
  // An append's handle may only add at the end: the system puts each write there in one
  // step, so another program's appends meanwhile are never written over. It reads too, for
  // the lock and the file's identity.
  const DWORD access = append ? FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE
                              : GENERIC_WRITE | (readToo ? GENERIC_READ : 0);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // A name that is there and not there in turn is tried a few times, then given up with the
  // system's reason.
  for (int attempt = 0; attempt < 10; ++attempt) {
    // First as a new file, so the run knows whether the file is its own; a file of its own
    // it may remove again while it is open (shared for deletion).
    HANDLE handle = CreateNew(wide, access, share | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
      handle = CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        // A symbolic link to a file that does not exist: the file it names is made.
        const std::wstring target = LinkTargetOf(wide);
        if (!target.empty()) wide = target;
        continue;
      }
      if (created) *created = false;
    } else if (created) {
      *created = handle != INVALID_HANDLE_VALUE;
    }
    if (append && handle != INVALID_HANDLE_VALUE) textAppend = text ? handle : INVALID_HANDLE_VALUE;
    return StreamOn(handle, append, text);
  }
  return nullptr;
}

bool LockExclusive(std::FILE* stream, const std::string& waitingMessage) {
  // One byte far past any real end: runs take turns, and readers of the file never wait.
  auto lock = [&](DWORD flags) {
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    return LockFileEx(HandleOf(stream), LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != 0;
  };
  auto unsupported = [] {
    return GetLastError() == ERROR_INVALID_FUNCTION || GetLastError() == ERROR_NOT_SUPPORTED;
  };
  // A second of short tries first: a lock held longer is said once, then waited for.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (lock(LOCKFILE_FAIL_IMMEDIATELY)) return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
      return unsupported();
    }
    Sleep(50);
  }
  WriteMessage(stderr, waitingMessage.data(), waitingMessage.size());
  return lock(0) || unsupported();
}

bool CutAtPosition(std::FILE* stream) { return SetEndOfFile(HandleOf(stream)) != 0; }

void StartWriteback(std::FILE*, std::uint64_t, std::uint64_t) {}

bool SyncData(std::FILE* stream) {
  const HANDLE handle = HandleOf(stream);
  if (FlushFileBuffers(handle)) return true;
  // A handle that may only append may not flush everywhere: the run's cutting handle is the
  // same file.
  if (GetLastError() == ERROR_ACCESS_DENIED) {
    InsideGate inside;
    if (handle == cutSlot.appended && cutSlot.ownsCut) return FlushFileBuffers(cutSlot.cut) != 0;
  }
  return GetLastError() == ERROR_INVALID_HANDLE || GetLastError() == ERROR_INVALID_FUNCTION;
}

// CloseHandle reports no write error of its own once the data is flushed: nothing is kept.
bool CloseWritten(FilePtr* stream) { return std::fclose(stream->release()) == 0; }

struct Replacement::State {
  FilePtr stream;
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;  // its temporary name
  std::string target;
  bool deleteOnClose = false;
  bool published = false;

  ~State() {
    stream.reset();
    if (!published && !path.empty() && !deleteOnClose) DeleteFileW(SystemPath(path).c_str());
    InsideGate inside;
    if (!path.empty() && removeSlot.temporary == SystemPath(path)) removeSlot = RemoveSlot();
  }
};

Replacement::Replacement() : state_(new State) {}
Replacement::~Replacement() = default;

Replacement::Made Replacement::Create(const std::string& target, bool text) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".stmtpick-%08lx%04x.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId() ^ GetTickCount()),
                  ++counter & 0xFFFF);
    std::string candidate = folder + name;
    // Deleted by the system when its last handle goes, however the process ends, until
    // Publish takes that back.
    HANDLE handle = CreateNew(SystemPath(candidate), GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (handle == INVALID_HANDLE_VALUE) {
      switch (GetLastError()) {
        case ERROR_FILE_EXISTS: continue;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_NOT_ENOUGH_QUOTA: return Made::NoRoom;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return Made::NotAllowed;
        default: return Made::Failed;
      }
    }
    state_->path = candidate;
    state_->target = target;
    state_->deleteOnClose = SetDeleteOnClose(handle, true);
    state_->handle = handle;
    state_->stream = StreamOn(handle, false, text);
    return state_->stream ? Made::Yes : Made::Failed;
  }
  return Made::Failed;
}

std::FILE* Replacement::stream() const { return state_->stream.get(); }

// ReplaceFileW carries the replaced file's security and owner over to the new one; the
// attributes (hidden, archive, ...) are given here, since not every ReplaceFileW does.
std::string Replacement::TakeAccessOf(const FileId* replaced, std::FILE* old) {
  if (!replaced || !old) return std::string();
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandleEx(HandleOf(old), FileBasicInfo, &basic, sizeof basic)) {
    return "its attributes cannot be read";
  }
  FILE_BASIC_INFO given = {};  // times of zero stay as they are
  given.FileAttributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (given.FileAttributes == 0) given.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(state_->handle, FileBasicInfo, &given, sizeof given)) {
    return "its attributes cannot be given";
  }
  return std::string();
}

bool Replacement::Publish() {
  State& state = *state_;
  if (std::fflush(state.stream.get()) != 0 || !SyncData(state.stream.get())) return false;
  {
    InsideGate inside;
    if (state.deleteOnClose) {
      if (!SetDeleteOnClose(state.handle, false)) return false;
      state.deleteOnClose = false;
      removeSlot.temporary = SystemPath(state.path);
    }
  }
  if (!CloseChecked(state.stream)) return false;
  InsideGate inside;
  if (!MoveOver(state.path, state.target)) return false;
  state.published = true;
  removeSlot = RemoveSlot();
  return true;
}

struct KeptCopy::State {
  HANDLE copy = INVALID_HANDLE_VALUE;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  std::string path;
  std::string notRestored;
  ~State() {
    if (copy != INVALID_HANDLE_VALUE) CloseHandle(copy);
  }
};

KeptCopy::KeptCopy() : state_(new State) {}
KeptCopy::~KeptCopy() {
  InsideGate inside;
  if (restoreSlot.copy == state_->copy) restoreSlot = RestoreSlot();
}

namespace {

std::string LeafOf(const std::string& path) {
  std::string::size_type end = path.find_last_of("\\/:");
  return end == std::string::npos ? path : path.substr(end + 1);
}

std::string BesideName(const std::string& target) { return "." + LeafOf(target) + ".stmtpick-kept"; }

// The user's own folder for copies that cannot be beside their file; "" without one.
std::string UsersFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (!local || !*local) return std::string();
  return FromWide(local) + "\\stmtpick";
}

std::string UsersName(const FileId& id) {
  char name[96];
  std::snprintf(name, sizeof name, "%llx-%llx%016llx.stmtpick-kept",
                static_cast<unsigned long long>(id.volume), static_cast<unsigned long long>(id.indexHigh),
                static_cast<unsigned long long>(id.index));
  return name;
}

}  // namespace

std::string KeptCopy::LeftBehind(const std::string& target, const FileId& id) {
  // Looking leaves the caller's last error as it was: a name not there is no failure.
  const DWORD before = GetLastError();
  const std::string users = UsersFolder();
  std::vector<std::string> places{FolderOf(target) + BesideName(target)};
  if (!users.empty()) places.push_back(users + "\\" + UsersName(id));
  for (const std::string& place : places) {
    // A run under way holds its copy open with no sharing.
    HANDLE copy = CreateFileW(SystemPath(place).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (copy != INVALID_HANDLE_VALUE) {
      CloseHandle(copy);
      return place;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_SHARING_VIOLATION) {
      continue;
    }
    return place;
  }
  SetLastError(before);
  return std::string();
}

bool KeptCopy::Make(const std::string& target, const FileId& id, std::FILE* stream) {
  State& state = *state_;
  const std::string users = UsersFolder();
  std::vector<std::string> places{FolderOf(target) + BesideName(target)};
  if (!users.empty()) places.push_back(users + "\\" + UsersName(id));
  DWORD error = ERROR_ACCESS_DENIED;
  for (std::size_t at = 0; at < places.size(); ++at) {
    if (at > 0) CreateDirectoryW(SystemPath(users).c_str(), nullptr);
    // Named and kept whatever ends the process; shared with nobody while the run goes on.
    HANDLE copy = CreateFileW(SystemPath(places[at]).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (copy == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
          error == ERROR_FILE_EXISTS) {
        break;
      }
      continue;
    }
    state.file = HandleOf(stream);
    if (!CopyHandle(state.file, copy, id.size) || !FlushFileBuffers(copy)) {
      error = GetLastError();
      SetDeleteOnClose(copy, true);
      CloseHandle(copy);
      break;
    }
    state.copy = copy;
    state.path = places[at];
    break;
  }
  if (state.copy == INVALID_HANDLE_VALUE) {
    SetLastError(error);
    return false;
  }
  state.size = id.size;
  // Reading by position moved the file pointer: the run writes from the start.
  LARGE_INTEGER start = {};
  SetFilePointerEx(state.file, start, nullptr, FILE_BEGIN);
  InsideGate inside;
  restoreSlot.file = state.file;
  restoreSlot.size = id.size;
  restoreSlot.copy = state.copy;
  return true;
}

const std::string& KeptCopy::path() const { return state_->path; }

void KeptCopy::SayIfNotRestored(const std::string& message) {
  InsideGate inside;
  state_->notRestored = message;
  restoreSlot.notRestored = &state_->notRestored;
}

bool KeptCopy::Restore() {
  if (state_->copy == INVALID_HANDLE_VALUE) return false;
  InsideGate inside;
  if (restoreSlot.copy != state_->copy) return false;
  restoreSlot.notRestored = nullptr;  // the caller says it
  const bool restored = RestoreRegistered();
  restoreSlot = RestoreSlot();
  return restored;
}

void KeptCopy::Drop() {
  InsideGate inside;
  if (restoreSlot.copy == state_->copy) restoreSlot = RestoreSlot();
  if (state_->copy != INVALID_HANDLE_VALUE) SetDeleteOnClose(state_->copy, true);
}

}  // namespace stmtpick::platform
