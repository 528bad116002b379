// Private to files/: the run id and the names a run gives its files beside
// a file of the pair, "<name>.<tag><run id>", shared by staging, the pair
// commit, the lock and recovery so that each reads what the others write
// (names.cpp); and whether a run still runs (process.cpp).

#ifndef SCREEN_ENCODER_FILES_NAMES_H
#define SCREEN_ENCODER_FILES_NAMES_H

#include <cstddef>

#include "files.h"
#include "platform.h"

namespace files {

using name_buffer = char[sizeof staged_file::temp_name];

// The kinds of name beside a file: a staged new version, and the old
// version kept while a pair is committed.
inline constexpr const char* STAGED_TAG = "tmp";
inline constexpr const char* KEPT_TAG = "old";
inline constexpr std::size_t TAG_SIZE = 3;

// Room for a run id and its terminator.
inline constexpr std::size_t RUN_ID_SIZE = 48;

// This process's run id, "<process id>-<start time>-<16 hex digits>", the
// start time in hex as platform::process_start_time() gives it, or empty
// until the process stages: the same for all of a run's names.
extern char run_id[RUN_ID_SIZE];

// Draws a new run id.
void draw_run_id();

// Sets `out` to the name of kind `tag` of run `id` beside `name`.
// Returns: 0, or ENAMETOOLONG.
int name_beside(const char* name, const char* tag, const char* id, name_buffer& out);

// Empties the temporary name of `staged` and forgets it, so that the
// cleanup on an event that ends the process no longer removes it.
// Requires: fatal events held.
void clear_staged(staged_file& staged);

// The run id in a staged file's name.
const char* run_id_of(const staged_file& staged);

// Tells whether `text` is a whole run id: 1 to 10 digits of a process id,
// '-', 1 to 16 lower-case hex digits of a start time, '-', 16 of the random
// part; or the version before's "<process id>-<16 hex digits>", with no
// start time (0). Sets `pid` and `start_time`.
bool parse_run_id(const char* text, long& pid, unsigned long long& start_time);

// Whether the run of run id `id` still runs, into `alive`, as this process
// judges it before it stages anything: its own process id with its own
// start time is this run; its own process id otherwise an earlier
// process's, gone; another id what the system tells of it.
// Returns: false, leaving `alive`, where `id` is no whole run id.
bool liveness_of_run(const char* id, platform::liveness& alive);

// Tells whether `entry` is "<file>.<tag><something>", and then where the
// something, a run id or not, starts; else null.
const char* id_after(const char* entry, const char* file, const char* tag);

}  // namespace files

#endif  // SCREEN_ENCODER_FILES_NAMES_H
