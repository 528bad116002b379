// Private to files/: the calls through which staging, the pair commit and
// recovery change files, each through the test seam, and the hold that
// keeps the events which would end the process back meanwhile.

#ifndef SCREEN_ENCODER_FILES_CHANGES_H
#define SCREEN_ENCODER_FILES_CHANGES_H

#include <cstddef>
#include <span>

#include "platform.h"

namespace files {

// Holds the events that would end the process while a staged file and its
// name change together, so that the cleanup sees a name only while it names
// a temporary file of ours, never a half-written one or the user's file.
class fatal_events_held {
 public:
  fatal_events_held() { platform::hold_fatal_events(); }
  ~fatal_events_held() { platform::release_fatal_events(); }
  fatal_events_held(const fatal_events_held&) = delete;
  fatal_events_held& operator=(const fatal_events_held&) = delete;
};

// Removes every file this process has staged, the last first; the cleanup
// of an event that ends the process calls it (staging.cpp).
void remove_staged_files();

// -- The calls through the test seam (seam.cpp) ------------------------------
//
// In a program each is the platform.h call it names; a test can make it
// fail, or have a hook run first (faults.h).

// Runs the test seam's hook before a change; nothing in a program.
void about_to_change();

// platform.h's calls of the same names, after about_to_change().
int create_new(const char* name, unsigned mode, int& fd);
int replace(const char* from, const char* to);
int remove_name(const char* name);

// The steps of a pair's commit, each a call of platform.h: keeping the
// first file's old version under a second name (link_file, after
// about_to_change()), opening it to copy it instead (open_regular_file,
// links not followed), giving the copy its mode (set_file_mode), putting
// the second file in place, and a
// roll-back's putting the old first file back and then the new one (all
// three replace).
int link_kept(const char* name, const char* kept);
int open_copy_source(const char* name, int& fd);
int set_copy_mode(int fd, unsigned mode);
int replace_second(const char* from, const char* to);
int put_back(const char* kept, const char* to);
int new_back(const char* staged, const char* to);

// platform::write_some; platform::close_file of a file just written.
int write_some(int fd, const char* bytes, std::size_t size, std::size_t& written);
int close_written(int fd);

// platform::process_liveness, with all that the system shows of a process.
platform::liveness process_liveness(long id, unsigned long long start_time);

// -- Built on them (io.cpp) ---------------------------------------------------

// Writes all of `bytes` to `fd`: a file, standard output or standard error.
// A device that takes no byte is EIO, not asked for ever.
int write_all(int fd, std::span<const char> bytes, bool to_a_file = false);

// Writes all of `bytes` into the new file `fd` and closes it, whatever the
// write met. The close reports what a delayed write could not do, on a full
// disk say. Returns: the write's error, else the close's, else 0.
int write_and_close(int fd, std::span<const char> bytes);

}  // namespace files

#endif  // SCREEN_ENCODER_FILES_CHANGES_H
