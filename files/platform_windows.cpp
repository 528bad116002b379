// The file layer's system calls on Windows, with the C runtime's descriptors
// for files and the Win32 calls for what the runtime lacks: replacing a file
// in one step, hard links and console events. Builds with MinGW-w64 and
// MSVC alike: no extension of either.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <iterator>

#include "platform.h"

namespace files::platform {
namespace {

// The system's error codes that a run can meet, as the C library's errno
// values, whose strerror() texts are the messages on every system.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_TOO_MANY_LINKS:
      return EMLINK;
    case ERROR_PRIVILEGE_NOT_HELD:
      return EPERM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return ENOSYS;
    default:
      return EIO;
  }
}

int last_errno() { return errno_of(GetLastError()); }

// A name for the wide-character calls. The names the programs use are
// ASCII; any other is taken in the system's code page.
struct wide_name {
  wchar_t text[MAX_PATH * 2];
  bool ok;
  explicit wide_name(const char* name)
      : ok(MultiByteToWideChar(CP_ACP, 0, name, -1, text, static_cast<int>(std::size(text))) > 0) {}
};

// -1 for a closed descriptor, -2 for one that no stream is attached to.
bool is_valid(int fd) { return _get_osfhandle(fd) >= 0; }

DWORD attributes_of(const char* name) {
  const wide_name wide(name);
  return wide.ok ? GetFileAttributesW(wide.text) : INVALID_FILE_ATTRIBUTES;
}

// A folder, or a link to one: neither opens nor is replaced as a file, so
// both are EISDIR, as platform.h says.
bool is_folder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

unsigned int chunk(std::size_t size) {
  return size > INT_MAX ? static_cast<unsigned int>(INT_MAX) : static_cast<unsigned int>(size);
}

// The console's control handler runs on a thread of its own: it takes this
// lock, which a hold keeps, so that it never sees the files half changed,
// and keeps it, so that the main thread changes no file before the process
// ends.
SRWLOCK hold_lock = SRWLOCK_INIT;
int held_depth = 0;  // only the main thread holds
void (*volatile fatal_cleanup)() = nullptr;

BOOL WINAPI clean_up_on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      AcquireSRWLockExclusive(&hold_lock);
      if (fatal_cleanup != nullptr) {
        fatal_cleanup();
      }
      break;
    default:
      break;
  }
  return FALSE;  // the next handler, the system's, ends the process as it would have
}

}  // namespace

int prepare_standard_streams() {
  const bool output_open = is_valid(1);
  // The runtime hands out the lowest free descriptor, as POSIX does.
  for (const int fd : {0, 1, 2}) {
    if (!is_valid(fd)) {
      const int null_fd = _open("NUL", _O_RDWR | _O_BINARY);
      if (null_fd != fd && null_fd >= 0) {
        _close(null_fd);
      }
    }
  }
  return output_open ? 0 : EBADF;
}

void on_fatal_event(void (*cleanup)()) {
  fatal_cleanup = cleanup;
  // A console that ignores Ctrl-C for this process never calls the handler
  // for it, so an ignored event stays ignored.
  SetConsoleCtrlHandler(clean_up_on_console_event, TRUE);
}

bool console_event_for_tests() { return clean_up_on_console_event(CTRL_C_EVENT) == FALSE; }

void hold_fatal_events() {
  if (held_depth++ == 0) {
    AcquireSRWLockExclusive(&hold_lock);
  }
}

void release_fatal_events() {
  if (--held_depth == 0) {
    ReleaseSRWLockExclusive(&hold_lock);
  }
}

namespace {

// The folder's mutex while this process owns it.
HANDLE volatile lock_mutex = nullptr;

}  // namespace

int lock_working_folder(const char* /*name*/, const char* /*takeover_name*/, const char* /*own_id*/,
                        int patience_ms, const lock_calls& calls, lock_state& state) {
  state = {};
  // Windows locks no folder, but a named mutex leaves no file, and one whose
  // name is the folder's identity (its volume and file number) is the same
  // for every run there, whatever path it took. The system gives it to the
  // next waiter when its holder ends, even one killed.
  const HANDLE folder = CreateFileW(L".", FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    return last_errno();
  }
  BY_HANDLE_FILE_INFORMATION identity = {};
  const BOOL known = GetFileInformationByHandle(folder, &identity);
  CloseHandle(folder);
  if (!known) {
    return ENOLCK;  // a file system that numbers no file has no such lock
  }
  wchar_t name[96];
  HANDLE mutex = nullptr;
  // A global name spans the sessions, where this user may create one.
  for (const wchar_t* scope : {L"Global", L"Local"}) {
    std::swprintf(name, std::size(name), L"%ls\\screen-encoder-%08lx-%08lx%08lx", scope,
                  identity.dwVolumeSerialNumber, identity.nFileIndexHigh, identity.nFileIndexLow);
    if ((mutex = CreateMutexW(nullptr, FALSE, name)) != nullptr) {
      break;
    }
  }
  if (mutex == nullptr) {
    return last_errno();
  }
  // WAIT_ABANDONED: the holder ended, killed say, and the mutex is ours.
  // A mutex tells no holder's run id: the notice names none.
  const int notice_ms = patience_ms < LOCK_NOTICE_MS ? patience_ms : LOCK_NOTICE_MS;
  DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(notice_ms));
  if (waited == WAIT_TIMEOUT && patience_ms > notice_ms) {
    calls.waiting("");
    waited = WaitForSingleObject(mutex, static_cast<DWORD>(patience_ms - notice_ms));
  }
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const int error = waited == WAIT_TIMEOUT ? 0 : last_errno();
    CloseHandle(mutex);
    return error;
  }
  lock_mutex = mutex;  // owned until unlock_working_folder() or the end
  state.held = true;
  return 0;
}

void unlock_working_folder() {
  // Taken at once, so that the console-event thread and the main thread
  // never both close it. From the console-event thread the release does
  // nothing, which the end of the process then does.
  const HANDLE mutex = InterlockedExchangePointer(&lock_mutex, nullptr);
  if (mutex == nullptr) {
    return;
  }
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

int list_folder(const char* folder, void (*visit)(const char* name, void* context), void* context) {
  char pattern[MAX_PATH * 2];
  if (std::snprintf(pattern, sizeof pattern, "%s\\*", folder) >= static_cast<int>(sizeof pattern)) {
    return ENAMETOOLONG;
  }
  const wide_name wide(pattern);
  if (!wide.ok) {
    return ENOENT;
  }
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide.text, &found);
  if (search == INVALID_HANDLE_VALUE) {
    return last_errno();
  }
  do {
    char name[MAX_PATH * 2];
    if (WideCharToMultiByte(CP_ACP, 0, found.cFileName, -1, name, static_cast<int>(std::size(name)),
                            nullptr, nullptr) > 0 &&
        std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
      visit(name, context);
    }
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? 0 : errno_of(error);
}

namespace {

// The moment process `process` was created, as a number; 0 if not known.
unsigned long long creation_time(HANDLE process) {
  FILETIME created = {}, ended = {}, kernel = {}, user = {};
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) {
    return 0;
  }
  return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

liveness process_liveness(long id, unsigned long long start_time, process_view view) {
  if (id <= 0 || id > static_cast<long>(ULONG_MAX >> 1)) {
    return liveness::gone;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process != nullptr && view == process_view::running_only) {
    CloseHandle(process);
    process = nullptr;
    SetLastError(ERROR_ACCESS_DENIED);
  }
  if (process == nullptr) {
    // Access denied: a process has the id, someone else's.
    return GetLastError() == ERROR_INVALID_PARAMETER ? liveness::gone : liveness::unknown;
  }
  DWORD exit_code = 0;
  bool gone = GetExitCodeProcess(process, &exit_code) && exit_code != STILL_ACTIVE;
  if (!gone && start_time != 0) {
    const unsigned long long created = creation_time(process);
    gone = created != 0 && created != start_time;  // the id reused
  }
  CloseHandle(process);
  // Without a start time to hold it to, a process with the id may be the
  // run or another under the id reused.
  return gone ? liveness::gone : start_time != 0 ? liveness::running : liveness::unknown;
}

unsigned long long process_start_time() { return creation_time(GetCurrentProcess()); }

bool is_folder_separator(char c) { return c == '/' || c == '\\'; }

bool name_exists(const char* name) { return attributes_of(name) != INVALID_FILE_ATTRIBUTES; }

int open_for_reading(const char* name, int& fd) {
  const wide_name wide(name);
  if (!wide.ok) {
    return ENAMETOOLONG;
  }
  fd = _wopen(wide.text, _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    // The runtime refuses to open a folder as a file, with EACCES.
    const int error = errno;
    return error == EACCES && is_folder(attributes_of(name)) ? EISDIR : error;
  }
  return 0;
}

int open_regular_file(const char* name, bool /*own_only*/, int& fd) {
  // Who owns a file is not checked: a folder's access list says who may
  // plant names in it. A reparse point (a link) is opened as itself, and
  // refused.
  const wide_name wide(name);
  if (!wide.ok) {
    return ENAMETOOLONG;
  }
  const HANDLE file = CreateFileW(
      wide.text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return last_errno();
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  int error = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    error = last_errno();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = EISDIR;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
             GetFileType(file) != FILE_TYPE_DISK) {
    error = EINVAL;
  }
  if (error != 0) {
    CloseHandle(file);
    return error;
  }
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    error = errno;
    CloseHandle(file);
  }
  return error;
}

int file_mode(int fd, unsigned& mode) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) {
    return errno;
  }
  mode = static_cast<unsigned>(info.st_mode & 0777);
  return 0;
}

// A copy is made writable, as a plain create makes it: a read-only bits is
// refused before any file is written.
int set_file_mode(int /*fd*/, unsigned /*mode*/) { return 0; }

int file_size(int fd, unsigned long long& size) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) {
    return errno;
  }
  size = static_cast<unsigned long long>(info.st_size);
  return 0;
}

int regular_file_attributes(const char* name, unsigned& mode, long& owner, long& group) {
  const DWORD attributes = attributes_of(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return ENOENT;
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return EINVAL;
  }
  mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  owner = -1;
  group = -1;
  return 0;
}

void give_owner(int /*fd*/, long /*owner*/, long /*group*/) {}

bool is_own_regular_file(const char* name) {
  const DWORD attributes = attributes_of(name);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool is_own_name(const char* /*name*/) { return true; }

bool is_own_single_file(const char* name) { return is_own_regular_file(name); }

int copy_link(const char* /*name*/, const char* /*link_name*/) { return ENOSYS; }

int read_some(int fd, unsigned char* buffer, std::size_t size, std::size_t& got) {
  const int result = _read(fd, buffer, chunk(size));
  if (result < 0) {
    return errno;
  }
  got = static_cast<std::size_t>(result);
  return 0;
}

int create_new_file(const char* name, unsigned /*mode*/, int& fd) {
  const wide_name wide(name);
  if (!wide.ok) {
    return ENAMETOOLONG;
  }
  // Shared for deletion, so that the console handler can remove the file
  // while it is being written.
  const HANDLE file = CreateFileW(wide.text, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return last_errno();
  }
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    const int error = errno;
    CloseHandle(file);
    DeleteFileW(wide.text);
    return error;
  }
  return 0;
}

int write_some(int fd, const char* bytes, std::size_t size, std::size_t& written) {
  const int result = _write(fd, bytes, chunk(size));
  if (result < 0) {
    return errno;
  }
  written = static_cast<std::size_t>(result);
  return 0;
}

int close_file(int fd) { return _close(fd) == 0 ? 0 : errno; }

int check_replaceable(const char* name) {
  const DWORD attributes = attributes_of(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return 0;  // nothing there, or nothing the replace will not report itself
  }
  if (is_folder(attributes)) {
    return EISDIR;
  }
  // MoveFileExW refuses to replace a read-only file; the backup of one could
  // not be removed either.
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? EACCES : 0;
}

int replace_file(const char* from, const char* to) {
  const wide_name wide_from(from);
  const wide_name wide_to(to);
  if (!wide_from.ok || !wide_to.ok) {
    return ENAMETOOLONG;
  }
  // Write-through: the new name is on the disk before the call returns.
  return MoveFileExW(wide_from.text, wide_to.text,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : last_errno();
}

int link_file(const char* name, const char* link_name) {
  const wide_name wide_name_(name);
  const wide_name wide_link(link_name);
  if (!wide_name_.ok || !wide_link.ok) {
    return ENAMETOOLONG;
  }
  return CreateHardLinkW(wide_link.text, wide_name_.text, nullptr) ? 0 : last_errno();
}

int remove_file(const char* name) {
  const wide_name wide(name);
  if (!wide.ok) {
    return ENAMETOOLONG;
  }
  return DeleteFileW(wide.text) ? 0 : last_errno();
}

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

unsigned long long clock_reading() {
  // The performance counter, finer than the system time, which tells
  // boots apart.
  LARGE_INTEGER ticks = {};
  QueryPerformanceCounter(&ticks);
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  const unsigned long long time =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<unsigned long long>(ticks.QuadPart) ^ (time << 21 | time >> 43);
}

void set_standard_output_mode(bool text) {
  // In text mode the runtime writes each '\n' as CR LF.
  _setmode(STANDARD_OUTPUT, text ? _O_TEXT : _O_BINARY);
}

bool standard_output_is_terminal() {
  // _isatty() is true of the NUL device too; only a console has a mode.
  DWORD console_mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &console_mode) != 0;
}

}  // namespace files::platform
