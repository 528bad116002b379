// Private to files/: the calls through which staging, the pair commit and
// recovery change files, each run past the test seam first, and the hold
// that keeps the events which would end the process back meanwhile.

#ifndef SCREEN_ENCODER_FILES_CHANGES_H
#define SCREEN_ENCODER_FILES_CHANGES_H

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

// Runs the test seam's hook before a change; nothing in a program.
void about_to_change();

// platform.h's calls of the same names, after about_to_change().
int create_new(const char* name, int& fd);
int replace(const char* from, const char* to);
int remove_name(const char* name);

// Writes all of `bytes` to `fd`: a file, standard output or standard error.
// A device that takes no byte is EIO, not asked for ever.
int write_all(int fd, std::span<const char> bytes, bool to_a_file = false);

// Writes all of `bytes` into the new file `fd` and closes it, whatever the
// write met. The close reports what a delayed write could not do, on a full
// disk say. Returns: the write's error, else the close's, else 0.
int write_and_close(int fd, std::span<const char> bytes);

}  // namespace files

#endif  // SCREEN_ENCODER_FILES_CHANGES_H
