// The folder's lock as the programs take it: the run id the lock file
// names and how a holder is judged by it, over the system's lock
// (platform.h; lock_posix.cpp on POSIX).

#include <cstdlib>
#include <cstring>

#include "files.h"
#include "names.h"
#include "platform.h"

namespace files {
namespace {

// What a lock file's run id tells of its holder, as recovery judges a run.
platform::holder_state holder_is(const char* id) {
  platform::liveness alive = platform::liveness::unknown;
  if (!liveness_of_run(id, alive)) {
    return platform::holder_state::none;
  }
  return alive == platform::liveness::gone ? platform::holder_state::gone
                                           : platform::holder_state::live;
}

}  // namespace

folder_lock lock_working_folder(void (*waiting)(const char* holder)) {
  folder_lock lock;
  if (run_id[0] == '\0') {
    draw_run_id();
  }
  name_buffer takeover_name;
  if ((lock.error = name_beside(LOCK_FILE, KEPT_TAG, run_id, takeover_name)) != 0) {
    return lock;
  }
  platform::lock_state state;
  lock.error = platform::lock_working_folder(LOCK_FILE, takeover_name, run_id, LOCK_PATIENCE_MS,
                                             {waiting, holder_is}, state);
  lock.held = state.held;
  if (lock.held) {
    // Let go as the process ends, whichever way the run returns.
    std::atexit(platform::unlock_working_folder);
  }
  lock.failed = state.failed;
  lock.exclusive = state.exclusive;
  static_assert(sizeof lock.holder == sizeof state.holder);
  std::memcpy(lock.holder, state.holder, sizeof lock.holder);
  return lock;
}

}  // namespace files
