// Staging: the staged files a run holds, written under names of their own
// beside the files they replace, and their removal when an event ends the
// process.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "changes.h"
#include "files.h"
#include "names.h"
#include "platform.h"

namespace files {

namespace {

// The staged files that an event ending the process must not leave behind:
// each is remembered from when it gets its temporary name until it loses it,
// so the cleanup never reads one that is gone. Slots fill in staging order.
constexpr int MAX_STAGED = 4;
staged_file* volatile staged_files[MAX_STAGED] = {};

// Requires: fatal events held.
bool remember_staged(staged_file& staged) {
  for (staged_file* volatile& slot : staged_files) {
    if (slot == nullptr || slot == &staged) {
      slot = &staged;
      return true;
    }
  }
  return false;
}

// Gives the files this process staged before `staged` names with the
// present run id, so that a pair keeps one id when a clash draws a new one.
// Returns: 0; EEXIST when a new name is taken, to draw again; or why a file
// could not be renamed.
// Requires: fatal events held.
int rename_staged_to_run_id(const staged_file& staged) {
  for (staged_file* volatile& slot : staged_files) {
    staged_file* other = slot;
    // Another version of the same file is no partner of this one.
    if (other == nullptr || other == &staged || other->temp_name[0] == '\0' ||
        std::strcmp(other->name, staged.name) == 0) {
      continue;
    }
    name_buffer renamed;
    if (const int error = name_beside(other->name, STAGED_TAG, run_id, renamed)) {
      return error;
    }
    if (platform::name_exists(renamed)) {
      return EEXIST;
    }
    if (const int error = replace(other->temp_name, renamed)) {
      return error;
    }
    std::memcpy(other->temp_name, renamed, sizeof renamed);
  }
  return 0;
}

}  // namespace

// The last staged goes first, as discard_file() promises. Through the test
// seam, so that a test can stop it between two removes.
void remove_staged_files() {
  for (int i = MAX_STAGED - 1; i >= 0; --i) {
    staged_file* staged = staged_files[i];
    if (staged != nullptr && staged->temp_name[0] != '\0') {
      remove_name(staged->temp_name);
    }
  }
}

void clear_staged(staged_file& staged) {
  staged.temp_name[0] = '\0';
  for (staged_file* volatile& slot : staged_files) {
    if (slot == &staged) {
      slot = nullptr;
    }
  }
}

kept_attributes attributes_to_keep(const char* name) {
  kept_attributes kept;
  if (platform::regular_file_attributes(name, kept.mode, kept.owner, kept.group) == 0) {
    kept.exact = true;
  } else {
    kept = {};
  }
  return kept;
}

int stage_file(const char* name, std::span<const char> bytes, staged_file& staged, unsigned mode) {
  return stage_file(name, bytes, staged, kept_attributes{mode, false, -1, -1});
}

int stage_file(const char* name, std::span<const char> bytes, staged_file& staged,
               const kept_attributes& attributes) {
  const unsigned mode = attributes.mode;
  // Names are drawn at random, so leftovers cannot use them all up; a few
  // tries are for the chance of a clash.
  constexpr int NAME_ATTEMPTS = 100;
  int fd = -1;
  {
    const fatal_events_held held;
    staged.name = name;
    clear_staged(staged);
    if (!remember_staged(staged)) {
      return EMFILE;  // more files staged at once than the cleanup can keep
    }
    if (run_id[0] == '\0') {
      draw_run_id();
    }
    name_buffer temp_name;
    int error = EEXIST;
    for (int attempt = 0; error == EEXIST && attempt < NAME_ATTEMPTS; ++attempt) {
      if (attempt > 0) {
        draw_run_id();
        error = rename_staged_to_run_id(staged);
        if (error != 0) {
          continue;
        }
      }
      if ((error = name_beside(name, STAGED_TAG, run_id, temp_name)) == 0) {
        error = create_new(temp_name, mode, fd);
      }
    }
    if (error != 0) {
      clear_staged(staged);
      return error;
    }
    std::memcpy(staged.temp_name, temp_name, sizeof temp_name);
  }
  if (attributes.exact) {
    // The owner first: a change of owner clears the set-id bits of a mode.
    // Where the file system refuses the mode, the file keeps the one it was
    // created with, `mode` less the umask, which grants no more.
    platform::give_owner(fd, attributes.owner, attributes.group);
    (void)platform::set_file_mode(fd, mode);
  }
  const int error = write_and_close(fd, bytes);
  if (error != 0) {
    discard_file(staged);
  }
  return error;
}

int commit_file(staged_file& staged) {
  const fatal_events_held held;
  const int error = replace(staged.temp_name, staged.name);
  if (error != 0) {
    remove_name(staged.temp_name);
  }
  clear_staged(staged);
  return error;
}

void discard_file(staged_file& staged) {
  const fatal_events_held held;
  if (staged.temp_name[0] != '\0') {
    remove_name(staged.temp_name);
    clear_staged(staged);
  }
}

}  // namespace files
