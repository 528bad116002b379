// The process's side of the file layer: its set-up for the I/O, with the
// cleanup that an event ending it runs, and whether another run's process
// still runs.

#include "changes.h"
#include "files.h"
#include "names.h"
#include "platform.h"

namespace files {

bool liveness_of_run(const char* id, platform::liveness& alive) {
  long pid = 0;
  unsigned long long start_time = 0;
  if (!parse_run_id(id, pid, start_time)) {
    return false;
  }
  if (pid != platform::process_id()) {
    alive = process_liveness(pid, start_time);
  } else {
    const bool this_process = start_time != 0 && start_time == platform::process_start_time();
    alive = this_process ? platform::liveness::running : platform::liveness::gone;
  }
  return true;
}

int prepare_process() {
  // The staged files go before the lock's file, so that the next run to
  // take the lock finds none of them.
  platform::on_fatal_event([] {
    remove_staged_files();
    platform::unlock_working_folder();
  });
  return platform::prepare_standard_streams();
}

}  // namespace files
