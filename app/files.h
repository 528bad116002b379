// File and console I/O for the two programs. This is the only code that
// touches the file system or the standard streams; it works on plain file
// descriptors, so a run costs no stdio buffers and no heap.
//
// Every function that can fail returns 0 or the errno value that says why.

#ifndef SCREEN_ENCODER_APP_FILES_H
#define SCREEN_ENCODER_APP_FILES_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace app {

// Sets the process up for its I/O. A write past a file size limit
// (SIGXFSZ) or into a closed pipe (SIGPIPE) then fails with EFBIG or EPIPE
// instead of killing the process. A signal that would end the process
// (an interrupt, hang-up, quit, termination, alarm, user or CPU-limit
// signal; not SIGKILL) removes the staged files before the process dies of
// it, unless the caller had it ignored. A closed standard
// input or error stream gets /dev/null, so that no file opened later takes
// its number and receives what was meant for it.
// Returns: 0, or EBADF when standard output is closed.
int prepare_process();

// Reads the start of file `name`, at most buffer.size() bytes, into `buffer`,
// and sets `size` to the number of bytes read. Bytes after those are not
// read. A directory or an unreadable file is an error.
int read_file_start(const char* name, std::span<std::uint8_t> buffer, std::size_t& size);

// A complete new version of a file, written under a temporary name in the
// same folder and not yet in place. The temporary file is created the way a
// plain create makes a file, with mode 0666 less the umask.
struct staged_file {
  const char* name = nullptr;  // the file it will replace
  char temp_name[64] = {};     // empty when nothing is staged
};

// Writes `bytes` into a new temporary file beside `name` and closes it.
// On failure nothing is left behind. Changes: `staged`.
int stage_file(const char* name, std::span<const char> bytes, staged_file& staged);

// Tells whether `name` can be replaced by a file: EISDIR when it is a
// folder, which a rename cannot replace, else 0.
int check_replaceable(const char* name);

// Renames a staged file over its name, so the name holds either the old
// file or the complete new one, never a part. Leaves nothing staged.
int commit_file(staged_file& staged);

// Removes a staged file that will not be committed; does nothing if none is.
void discard_file(staged_file& staged);

// Writes all of `bytes` to standard output.
int write_standard_output(std::span<const char> bytes);

// True when standard output is a terminal.
bool standard_output_is_terminal();

// Prints "program: what name: reason" on standard error, the reason being
// strerror(error); `name` may be null.
void report_error(const char* program, const char* what, const char* name, int error);

// Prints `message` and a line end on standard error.
void report_message(const char* program, const char* message);

}  // namespace app

#endif  // SCREEN_ENCODER_APP_FILES_H
