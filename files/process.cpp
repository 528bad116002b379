// The process's side of the file layer: its set-up for the I/O, with the
// cleanup that an event ending it runs, and whether another run's process
// still runs.

#include "changes.h"
#include "files.h"
#include "names.h"
#include "platform.h"

namespace files {

platform::liveness liveness_of_run(long pid, unsigned long long start_time) {
  if (pid != platform::process_id()) {
    return process_liveness(pid, start_time);
  }
  const bool this_process = start_time != 0 && start_time == platform::process_start_time();
  return this_process ? platform::liveness::running : platform::liveness::gone;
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
