// Recovery: what runs that were stopped part way left beside the pair,
// found by one listing of the folder and put right. commit.cpp's opening
// comment gives the states a stopped run can leave.

#include <cstring>

#include "changes.h"
#include "files.h"
#include "names.h"
#include "platform.h"

namespace files {
namespace {

// What one run left beside the pair.
struct left_by_run {
  char id[RUN_ID_SIZE];
  bool first_staged;
  bool second_staged;
  bool first_kept;
};

// The runs of processes that no longer run, found in one listing of the
// folder.
struct runs_found {
  const char* first;
  const char* second;
  static constexpr int CAPACITY = 64;
  left_by_run runs[CAPACITY];
  int count = 0;
  bool more = false;  // runs that did not fit: list again once these are done
};

void note_entry(const char* entry, void* context) {
  runs_found& found = *static_cast<runs_found*>(context);
  const char* id = nullptr;
  int kind = 0;
  if ((id = id_after(entry, found.first, STAGED_TAG)) != nullptr) {
    kind = 0;
  } else if ((id = id_after(entry, found.second, STAGED_TAG)) != nullptr) {
    kind = 1;
  } else if ((id = id_after(entry, found.first, KEPT_TAG)) != nullptr) {
    kind = 2;
  } else {
    return;
  }
  long pid = 0;
  if (!parse_run_id(id, pid)) {
    return;  // a name of someone else's that only looks like ours
  }
  left_by_run* run = nullptr;
  for (int i = 0; i < found.count && run == nullptr; ++i) {
    if (std::strcmp(found.runs[i].id, id) == 0) {
      run = &found.runs[i];
    }
  }
  if (run == nullptr) {
    // This process has staged nothing yet: a name with its id is an earlier
    // process's.
    if (pid != platform::process_id() && !platform::process_is_gone(pid)) {
      return;
    }
    if (found.count == runs_found::CAPACITY) {
      found.more = true;
      return;
    }
    run = &found.runs[found.count++];
    *run = {};
    std::memcpy(run->id, id, std::strlen(id) + 1);
  }
  (kind == 0 ? run->first_staged : kind == 1 ? run->second_staged : run->first_kept) = true;
}

}  // namespace

recovery_result recover_stopped_commits(const char* first, const char* second) {
  recovery_result result;
  const fatal_events_held held;
  static runs_found found;
  // Each pass removes the names of the runs it found, so a pass finds new
  // ones only while the last one had more than it could hold; the bound is
  // for a folder where nothing can be removed.
  constexpr int MOST_PASSES = 100;
  bool again = true;
  for (int pass = 0; again && pass < MOST_PASSES; ++pass) {
    found.first = first;
    found.second = second;
    found.count = 0;
    found.more = false;
    if (platform::list_folder(note_entry, &found) != 0) {
      break;
    }
    again = found.more && found.count > 0;
    for (int i = 0; i < found.count; ++i) {
      const left_by_run& run = found.runs[i];
      name_buffer staged_first, staged_second, kept;
      if (name_beside(first, STAGED_TAG, run.id, staged_first) != 0 ||
          name_beside(second, STAGED_TAG, run.id, staged_second) != 0 ||
          name_beside(first, KEPT_TAG, run.id, kept) != 0) {
        continue;
      }
      if (run.second_staged && !run.first_staged) {
        // Past the first rename, so the second file was whole: finish.
        const int error = replace(staged_second, second);
        if (error == 0) {
          ++result.finished;
        } else if (run.first_kept && roll_back_first(first, staged_first, kept) == 0) {
          remove_name(staged_second);
          remove_name(staged_first);
          ++result.undone;
          continue;
        } else {
          // Left as found, for a run to finish once the way is clear.
          result.error = error;
          again = false;
          continue;
        }
        if (run.first_kept) {
          remove_name(kept);
        }
      } else if (run.first_staged) {
        // Not committed, or rolled back as far as the first rename.
        if (run.first_kept) {
          if (!platform::name_exists(first)) {
            if (replace(kept, first) == 0) {
              ++result.undone;
            }
          } else {
            remove_name(kept);
          }
        }
        if (run.second_staged) {
          remove_name(staged_second);
        }
        remove_name(staged_first);
      } else {
        remove_name(kept);  // committed: only the old file was left
      }
    }
  }
  return result;
}

bool stopped_commit_in_folder(const char* first, const char* second) {
  static runs_found found;
  found.first = first;
  found.second = second;
  found.count = 0;
  found.more = false;
  if (platform::list_folder(note_entry, &found) != 0) {
    return false;
  }
  for (int i = 0; i < found.count; ++i) {
    if (found.runs[i].second_staged && !found.runs[i].first_staged) {
      return true;
    }
  }
  return false;
}

}  // namespace files
