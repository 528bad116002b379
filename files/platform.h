// The operating system's side of the file layer: the few calls that differ
// between POSIX and Windows. platform_posix.cpp and platform_windows.cpp each
// implement all of it, and CMake builds the one for the target; the other
// files of files/ build staging, the pair commit, recovery and the messages
// on top, once.
//
// Files are C runtime descriptors on both systems. Every call that can fail
// returns 0 or an errno value (ENOENT, EACCES, EISDIR, ...), so that the
// messages are the C library's strerror() everywhere; the Windows file maps
// the system's error codes to them.
//
// Only the files of files/ include this header.

#ifndef SCREEN_ENCODER_FILES_PLATFORM_H
#define SCREEN_ENCODER_FILES_PLATFORM_H

#include <cstddef>

#include "files.h"

namespace files::platform {

// Sets the standard streams up: a write into a closed pipe or past a file
// size limit fails with an error instead of ending the process, and a closed
// standard stream is given the null device, so that no file opened later
// takes its place. Returns EBADF when standard output was closed.
int prepare_standard_streams();

// Has `cleanup` run when the process is about to be ended by an event it can
// catch (any signal whose default action ends the process; a console's
// Ctrl-C, Ctrl-Break, close, logoff or shutdown), before it ends as it
// would have. Events the caller had set to be ignored or to be handled stay
// so. `cleanup` may only call remove_file, unlock_working_folder, and the
// test seam's hook. Once
// it has run, no hold is given again: the process ends without going on to
// change files.
void on_fatal_event(void (*cleanup)());

// Has this thread do what the system does on a console event that ends the
// process, for a test; does nothing where there is no such event.
// Returns: true when the system would then go on to end the process.
bool console_event_for_tests();

// Holds those events back until the matching release_fatal_events(); holds
// nest. An event that comes while they are held takes effect at the last
// release, after the calls in between have all been made.
void hold_fatal_events();
void release_fatal_events();

// What the lock file's run id tells of its holder: none (no run id), a
// run that is gone, or one that runs or cannot be told gone.
enum class holder_state { none, gone, live };

// What the lock of the current folder needs from its caller: `waiting`,
// called once when the lock has been held by another run for
// LOCK_NOTICE_MS, with the run id its holder wrote ("" where none can be
// told); and `holder_is`, which judges a run id read from a lock file.
struct lock_calls {
  void (*waiting)(const char* holder);
  holder_state (*holder_is)(const char* holder);
};
inline constexpr int LOCK_NOTICE_MS = 1000;
inline constexpr std::size_t LOCK_HOLDER_SIZE = 64;

// What lock_working_folder() met.
struct lock_state {
  bool held = false;
  bool exclusive = false;  // the file system has no flock: the lock is the file's creation
  lock_step failed = lock_step::none;
  char holder[LOCK_HOLDER_SIZE] = {};  // the live run whose id the lock file holds, or ""
};

// Waits until no other run, of whatever user, holds the lock of the current
// folder, but no longer than `patience_ms`, then holds it until
// unlock_working_folder() or the process ends, and sets state.held.
// On POSIX the lock is a flock(2) on the lock file `name`, the same for
// every user. A run that finds no lock file creates it exclusively (no
// link followed), mode 0444 whatever the umask, so that every user's runs
// can open it to lock it, and writes its run id `own_id` into it; a run
// that finds one opens it only to lock and read it, never to write, and
// refuses a link (SYMBOLIC_LINK), a folder (EISDIR) or anything else that
// is no regular file (NOT_REGULAR_FILE). Where the file system has no
// flock (ENOLCK), the lock is the lock file's existence: one that no live
// run holds (its id a gone run's, or none for LOCK_NOTICE_MS) is renamed
// to `takeover_name`, so that of the runs that judge it at once one alone
// goes on, and removed. A signal that can be caught, at any step, leaves
// no lock file of this run's. On Windows the lock is a named mutex of the
// folder's identity, which leaves no file and which the system hands on
// when its holder ends, killed even.
// Returns: 0, with state.held false when the wait ran out; or why the lock
// could not be taken, with the step that failed in state.failed.
int lock_working_folder(const char* name, const char* takeover_name, const char* own_id,
                        int patience_ms, const lock_calls& calls, lock_state& state);

// Removes the lock file, where it still names the lock and the folder lets
// the run remove it, then lets the lock go. May be called from the
// fatal-event cleanup; does nothing when the lock is not held.
void unlock_working_folder();

// Calls `visit` with each name in `folder` ("." for the current one), "."
// and ".." aside. Returns: 0, or why the folder could not be read.
int list_folder(const char* folder, void (*visit)(const char* name, void* context), void* context);

// What process_liveness may learn of a process: all that the system shows
// (on POSIX its /proc entry, on Windows its handle), or only whether its
// id runs, as where there is no /proc or it hides other users' processes
// (hidepid=2), or Windows denies opening another user's process.
enum class process_view { all_shown, running_only };

// Whether the process with id `id` that started at `start_time` (0: not
// known) still runs.
enum class liveness {
  gone,     // no process has the id, or the one that has it has ended and
            // waits to be reaped (a zombie), or started at another time and
            // so reuses the id
  running,  // it runs, started at `start_time`
  unknown,  // a process has the id, but the system shows nothing more of it
            // (no /proc, or one that hides it; on Windows one this process
            // may not open), or there is no start time to hold it to: it
            // may be the one, a zombie or another
};

// What the system tells of process `id`; with `view` running_only, no more
// than whether a process has the id.
liveness process_liveness(long id, unsigned long long start_time, process_view view);

// This process's start time as process_liveness() reads it, or 0 where the
// system does not say.
unsigned long long process_start_time();

// True when `c` ends a folder's part of a path: '/' (on Windows '\\' too).
bool is_folder_separator(char c);

// True when something has the name `name`, a dangling link included.
bool name_exists(const char* name);

// Opens `name` for reading, in binary: a regular file, or a link to one. A
// folder is EISDIR; anything else (a FIFO, a socket, a device) is
// NOT_REGULAR_FILE, found without waiting on it.
int open_for_reading(const char* name, int& fd);

// Opens `name` for reading, in binary, when it is a regular file and, with
// `own_only`, one that the running user owns: neither a link, which is not
// followed, nor a folder (EISDIR), nor a FIFO or a device (EINVAL), which
// is not waited on; another user's file is EPERM.
int open_regular_file(const char* name, bool own_only, int& fd);

// The permission bits of the open file `fd`, and setting them: a copy gets
// the mode of its original.
int file_mode(int fd, unsigned& mode);
int set_file_mode(int fd, unsigned mode);

// The size of the open file `fd` as the system tells it, without reading it.
int file_size(int fd, unsigned long long& size);

// The permission bits, owner and group of `name`, not followed, when it is
// a regular file; ENOENT when nothing has the name, EINVAL when it is no
// regular file. Windows tells no owner: -1.
int regular_file_attributes(const char* name, unsigned& mode, long& owner, long& group);

// Gives the open file `fd` owner `owner` and group `group`, or where the
// system does not let the user give the owner (only root may), the group
// alone (to a group the user is in); else leaves them. Nothing on Windows.
void give_owner(int fd, long owner, long group);

// True when `name` is a regular file of the running user's, not a link to
// one. On Windows: a file that is neither a folder nor a reparse point.
bool is_own_regular_file(const char* name);

// True when `name`, not followed, is the running user's own: a file, a
// link, anything. On Windows, where a hard link leaves nothing that the
// user cannot remove, always.
bool is_own_name(const char* name);

// is_own_regular_file, and the file's one name: not a hard link planted
// beside another name of it. On Windows as is_own_regular_file.
bool is_own_single_file(const char* name);

// Makes `link_name` a symbolic link with the target of the link `name`: a
// link kept as a link. ENOSYS where `name` is no link or links are not kept
// so.
int copy_link(const char* name, const char* link_name);

// Reads up to `size` bytes into `buffer`; `got` is 0 at the end of the file.
// An interrupted read is retried.
int read_some(int fd, unsigned char* buffer, std::size_t size, std::size_t& got);

// Creates `name` for writing, in binary, failing with EEXIST when anything
// has that name. On POSIX the file gets `mode` less the umask (0666 is what
// a plain create gives); Windows keeps no such mode. It can be removed while
// it is open.
int create_new_file(const char* name, unsigned mode, int& fd);

// Writes up to `size` bytes, at least one; `written` says how many.
// An interrupted write is retried.
int write_some(int fd, const char* bytes, std::size_t size, std::size_t& written);

// Closes `fd`; the error is one the system could only report now, such as
// a delayed write that failed.
int close_file(int fd);

// EISDIR when `name` is a folder, which a rename cannot replace; on POSIX
// a link to a folder is a name like any other (0), on Windows it is EISDIR
// too, since a rename cannot replace it either; on Windows EACCES when it is
// a read-only file, which a replace is refused; else 0.
int check_replaceable(const char* name);

// Gives the file at `from` the name `to` in one step, replacing what `to`
// named: a reader sees the old file or the new one, never neither.
int replace_file(const char* from, const char* to);

// Makes `link_name` a second name of the file `name` (a hard link), for a
// backup that costs no copy. ENOENT when `name` does not exist; any other
// error means the file system keeps no such second name.
int link_file(const char* name, const char* link_name);

// Removes the file `name`.
int remove_file(const char* name);

// A number that no other running process has.
long process_id();

// The finest clock the system has, as a number that moves on between two
// calls made far enough apart: what tells runs with the same process id
// apart.
unsigned long long clock_reading();

// The standard streams' descriptors, the same in the C runtime of every
// system; write_some() writes to them.
inline constexpr int STANDARD_OUTPUT = 1;
inline constexpr int STANDARD_ERROR = 2;

// Has standard output take what is written next as text, where each '\n'
// becomes the system's line end, or else byte for byte.
void set_standard_output_mode(bool text);

// True when standard output is a terminal or a console.
bool standard_output_is_terminal();

}  // namespace files::platform

#endif  // SCREEN_ENCODER_FILES_PLATFORM_H
