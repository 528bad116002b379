// File and console I/O for the programs. This is the only code that
// touches the file system or the standard streams; it works on plain file
// descriptors, so a run costs no stdio buffers and no heap. The same
// promises hold on POSIX and on Windows: platform.h hides the difference.
//
// Every function that can fail returns 0 or the errno value that says why.

#ifndef SCREEN_ENCODER_FILES_FILES_H
#define SCREEN_ENCODER_FILES_FILES_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace files {

// Sets the process up for its I/O. A write past a file size limit or into a
// closed pipe then fails with EFBIG or EPIPE instead of ending the process.
// An event that would end the process (on POSIX any signal whose default
// action ends it and that can be caught; on Windows Ctrl-C, Ctrl-Break,
// closing the console, logoff or shutdown) removes the staged files before
// the process ends of it, unless the caller had it ignored or handled.
// A closed standard stream gets the null device, so that no file opened
// later takes its number and receives what was meant for it.
// screen-encoder(1) tells which signals and what a kill leaves.
// Returns: 0, or EBADF when standard output was closed; the process can
// then still lock the folder and recover before it fails.
int prepare_process();

// The lock file of the current folder, which every run that replaces the
// pair there takes turns on, whoever's run it is.
inline constexpr const char* LOCK_FILE = "bits.lock";

// The step of lock_working_folder() that failed.
enum class lock_step {
  none,
  create,     // creating the lock file (the folder may not be written, say)
  open,       // opening and locking what stands at its name
  take_over,  // renaming a lock file that no live run holds
};

// What lock_working_folder() got.
struct folder_lock {
  bool held = false;                   // the run has the folder to itself among all users' runs
  int error = 0;                       // why the lock could not be taken, or 0
  lock_step failed = lock_step::none;  // the step that `error` is of
  bool exclusive = false;  // the file system has no flock: the lock is the file's creation
  char holder[64] = {};    // when the wait ran out, the run id of the run that held it,
                           // or "" where the lock file does not tell
};

// Waits until no other run in the current folder, of this user or another,
// holds its lock, then holds it until the process ends, so that runs in
// one folder take turns. No run goes on without it: the wait ends after
// LOCK_PATIENCE_MS with held false, when the holder is stuck or stopped,
// and a lock that cannot be taken at all (a folder, a link, a FIFO or a
// socket at LOCK_FILE, a folder that may not be written) is an error.
// `waiting` is called once after a second of waiting, with the holder's
// run id ("" where it cannot be told), to say so. Writes only into a lock
// file that it has just created itself; where the file system has no
// flock, the lock is the lock file's exclusive creation, and `exclusive`
// says so. Leaves no lock file of its own once the process ends, or is
// ended by a signal that can be caught; after a SIGKILL the next run takes
// the file it left. platform.h tells each system's lock.
folder_lock lock_working_folder(void (*waiting)(const char* holder));

// How long lock_working_folder() waits for another holder: five seconds, as
// runs take a few milliseconds.
inline constexpr int LOCK_PATIENCE_MS = 5000;

// The working memory of the steps below is the file layer's own: the
// staged files a process holds (so that a fatal event can remove them),
// the copy buffer of commit_pair() and the recovery's state and decoded
// stream, some 40 KiB of statics in all. None of them is re-entrant: a
// process takes these steps one at a time, from one thread, as the
// programs do.

// What recover_stopped_commits() did to the pair.
struct recovery_result {
  int finished = 0;       // stopped commits completed: the pair is the stopped run's
  int undone = 0;         // stopped commits undone: the pair is the one before it
  int error = 0;          // why `second` could not be put in place to finish one,
                          // which is then left for a later run to finish
  int listing_error = 0;  // why the folder could not be looked through, so
                          // that what stopped runs left, if anything, stays
  // Names left by runs that cannot be told gone or running (the system shows
  // only that a process has the id), left as they are: how many, and the
  // first one's run id.
  int undecided = 0;
  char undecided_id[64] = {};
};

// What proves that the two files of a pair agree, which the caller knows
// and the file layer does not: `agree(first, second)`, given the bytes of
// both, and the largest each may be (at most LARGEST_PAIR_FILE); a larger
// file proves nothing. For the encoder's pair, `bits` and `rle3`: rle3
// decodes to exactly bits.
struct pair_proof {
  bool (*agree)(std::span<const char> first, std::span<const char> second);
  std::size_t largest_first;
  std::size_t largest_second;
};

// The largest file of a pair that the file layer reads to prove it, or
// copies to keep it.
inline constexpr std::size_t LARGEST_PAIR_FILE = 1 << 20;

// Puts right what runs that were stopped part way (killed, even by SIGKILL)
// left of the pair `first` and `second` (the files' names) in the current
// folder, which commit_pair() replaces in that order. It acts only on what
// the files prove by `proof`: a staged `second` is put in place only where
// it agrees with the present `first`, and a kept old `first` only where
// the present `second` agrees with it and not with the present `first`;
// every other name a stopped run left is removed, never put in place. Only
// names of the shapes stage_file() and commit_pair() make are considered,
// only those of processes that no longer run (a zombie, or another process
// under a reused id, counts as gone), and only where they are the running
// user's own regular files: links, folders, FIFOs and other users' files
// are left alone, and a name that cannot be removed holds nothing else
// back. Every such name in the folder is considered, however many there
// are.
// screen-encoder(1) tells the whole story.
// Requires: the folder lock held, and nothing staged yet by this process.
// Returns: what changed `first` or `second`; removing leftovers is not
// counted.
recovery_result recover_stopped_commits(const char* first, const char* second,
                                        const pair_proof& proof);

// True when the current folder holds a commit that a stopped run began and
// no run has finished: a staged `second` of a run that is gone which
// agrees with the present `first`, while the present `second` does not.
// Changes nothing; recover_stopped_commits() finishes it.
bool stopped_commit_in_folder(const char* first, const char* second, const pair_proof& proof);

// The error for an input that is no regular file (a FIFO, a socket, a
// device), which a run must not wait on; report_error() words it.
inline constexpr int NOT_REGULAR_FILE = -1;

// The error for a symbolic link where a file of the run's is looked for,
// which is not followed; report_error() words it.
inline constexpr int SYMBOLIC_LINK = -2;

// Reads the start of file `name`, at most buffer.size() bytes, into `buffer`,
// and sets `size` to the number of bytes read: it reads on until the buffer
// is full or the file ends. Bytes after those are never read: with
// `whole_size`, *whole_size is set to the size of the whole file as the
// system tells it (never less than `size`). With `mode`, *mode is set to
// the permission bits of the file read (on Windows what the C runtime says
// of it). A directory, an unreadable file and anything but a regular file
// (NOT_REGULAR_FILE) are errors.
// Returns: the first error met, or 0.
int read_file_start(const char* name, std::span<std::uint8_t> buffer, std::size_t& size,
                    std::size_t* whole_size = nullptr, unsigned* mode = nullptr);

// The permission bits a plain create gives a file, before the umask.
inline constexpr unsigned PLAIN_CREATE_MODE = 0666;

// A complete new version of a file, written under a temporary name in the
// same folder and not yet in place. On POSIX the temporary file is created
// with the mode stage_file() is given, less the umask.
struct staged_file {
  const char* name = nullptr;  // the file it will replace
  char temp_name[256] = {};    // empty when nothing is staged
};

// Writes `bytes` into a new temporary file beside `name`, named
// "<name>.tmp<run id>", and closes it. The run id, "<process id>-<start
// time>-<16 hex digits>", is the same for the files a process stages; a
// name that is taken (by a run that was killed, say) is skipped, never
// touched, and the random part drawn again, the files staged before under
// the old id renamed to the new one, so that a pair keeps one id. A
// failing close is a failure. On failure nothing
// is left behind. At most four files are staged at once; `staged` must stay
// where it is until it is committed or discarded. `mode` is the file's
// permission bits before the umask (on POSIX; Windows keeps none).
// Changes: `staged`.
int stage_file(const char* name, std::span<const char> bytes, staged_file& staged,
               unsigned mode = PLAIN_CREATE_MODE);

// What a file that replaces another keeps of it.
struct kept_attributes {
  unsigned mode = PLAIN_CREATE_MODE;  // the permission bits
  bool exact = false;  // `mode` as it is, and `owner` and `group` where the system lets the
                       // user give them; else `mode` less the umask, as a plain create gives
  long owner = -1;
  long group = -1;
};

// The attributes of the regular file `name` (not followed), to keep where
// a new version replaces it; for any other name, none (a plain create's).
kept_attributes attributes_to_keep(const char* name);

// stage_file(), with the temporary file given `attributes` from its
// creation, before a byte is written.
int stage_file(const char* name, std::span<const char> bytes, staged_file& staged,
               const kept_attributes& attributes);

// Removes what runs that were stopped part way left staged beside `name`
// ("<name>.tmp<run id>", in the folder of `name`): only the names of runs
// that are gone, and only the running user's own regular files with one
// name. A run stopped before its commit_file() leaves one. Changes
// nothing else; what cannot be removed or listed is left as it is.
void remove_stopped_stagings(const char* name);

// Tells whether `name` can be replaced by a file: EISDIR when it is a
// folder, which a rename cannot replace; on Windows EACCES when it is a
// read-only file; else 0. On POSIX a link to a folder is a name like any
// other: it is replaced, and the folder is left alone; on Windows it is
// EISDIR too, since a rename cannot replace it.
int check_replaceable(const char* name);

// What commit_pair did.
struct commit_result {
  int error = 0;                        // 0, or why a file could not be replaced
  const staged_file* failed = nullptr;  // the file that could not be replaced
  bool bits_left_new = false;           // on failure, the old "bits" could not be put back
  bool bits_missing = false;            // on failure, neither version of "bits" could be put
                                        // in place: the next run's recovery puts the old one back
};

// Puts the staged pair, the first file and the second that agrees with it
// (for the encoder "bits" and "rle3"), in place as one step:
// afterwards both names hold their new files, or, on failure, both hold
// what they held before. An event
// that would end the process waits until the step is done, and a run
// stopped even so (by SIGKILL) leaves names from which the next
// recover_stopped_commits() finishes or undoes the step. `bits` is put in
// place before `rle3`; meanwhile its old file is kept under a second name,
// "<name>.old<run id>", a hard link or else a copy: of a regular file no
// larger than proof.largest_first (a larger one is no file a run wrote),
// with its mode, read without following a link or waiting on a FIFO; of a
// link, a link with its target. Where none can be made, or putting it back
// fails, `bits` stays new when `rle3` fails, and `bits_left_new` says so.
// Leaves nothing staged.
// Requires: both staged by this process.
commit_result commit_pair(staged_file& bits, staged_file& rle3, const pair_proof& proof);

// Puts one staged file in place: `name` then holds the new file whole, or,
// on failure, what it held before, and the staged file is gone. A link at
// `name` is replaced, not followed. Leaves nothing staged.
// Requires: staged by this process.
int commit_file(staged_file& staged);

// Removes a staged file that will not be committed; does nothing if none is.
// Of two staged files the second is discarded first, so that a run stopped
// in between leaves the first alone, which is never taken for a commit.
void discard_file(staged_file& staged);

// How standard output takes the bytes: `text` for what people read, where
// each '\n' becomes the system's line end (CR LF on Windows); `binary` for
// streams that must arrive byte for byte.
enum class output_mode { text, binary };

// Writes all of `bytes` to standard output.
int write_standard_output(std::span<const char> bytes, output_mode mode);

// True when standard output is a terminal or a console.
bool standard_output_is_terminal();

// Prints "program: what name: reason" on standard error, the reason being
// strerror(error), or for NOT_REGULAR_FILE that the name is not a regular
// file; `name` may be null.
void report_error(const char* program, const char* what, const char* name, int error);

// Prints `message` and a line end on standard error.
void report_message(const char* program, const char* message);

}  // namespace files

#endif  // SCREEN_ENCODER_FILES_FILES_H
