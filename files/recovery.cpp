// Recovery: what runs that were stopped part way left beside the pair, put
// right by what the files prove. Every name of a stopped run's shape is
// considered, in listings of the folder; a staged "rle3" goes in place only
// where it decodes to the present "bits", a kept old "bits" only where the
// present "rle3" codes it and not the present "bits", and everything
// else such a run left is removed. screen-encoder(1) tells the story;
// commit.cpp gives the states a stopped run can leave.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "changes.h"
#include "files.h"
#include "names.h"
#include "platform.h"

namespace files {
namespace {

// A file's bytes, as far as they can be proven: read only from a regular
// file, never through a link or from a FIFO, and whole.
struct file_bytes {
  bool read = false;  // a regular file no larger than its proof's bound was read whole
  std::size_t size = 0;
  char bytes[LARGEST_PAIR_FILE + 1];  // one byte more tells a larger file
  std::span<const char> view() const { return {bytes, size}; }
};

// The files read to judge leftovers, kept apart from recovery_state, which
// each call starts afresh: clearing them would cost a run more than the
// rest of its recovery.
file_bytes present_bits_bytes;
file_bytes present_rle3_bytes;
file_bytes leftover_bytes;

// Reads `name` into `out`, as proven when it is no larger than `largest`.
void read_proven(const char* name, bool own_only, std::size_t largest, file_bytes& out) {
  out.read = false;
  out.size = 0;
  int fd = -1;
  if (platform::open_regular_file(name, own_only, fd) != 0) {
    return;
  }
  int error = 0;
  const std::size_t room = std::min(largest, LARGEST_PAIR_FILE) + 1;
  while (out.size < room) {
    std::size_t got = 0;
    if ((error = platform::read_some(fd, reinterpret_cast<unsigned char*>(out.bytes) + out.size,
                                     room - out.size, got)) != 0 ||
        got == 0) {
      break;
    }
    out.size += got;
  }
  platform::close_file(fd);
  out.read = error == 0 && out.size < room;
}

// True when `first` and `second`, both read whole, agree by `proof`.
bool agree(const pair_proof& proof, const file_bytes& first, const file_bytes& second) {
  return first.read && second.read && proof.agree(first.view(), second.view());
}

// The present pair and what recovery found and did, over its listings.
struct recovery_state {
  const char* bits;  // the names of the pair, first and second
  const char* rle3;
  const pair_proof* proof = nullptr;
  file_bytes* present_bits = &present_bits_bytes;
  file_bytes* present_rle3 = &present_rle3_bytes;
  file_bytes* leftover = &leftover_bytes;
  bool agrees = false;             // the present pair agrees: nothing is to be put in place
  bool looked = false;             // the present pair has been read
  bool finish_only_check = false;  // stopped_commit_in_folder(): change nothing
  bool found_stopped_commit = false;
  char kept_id[RUN_ID_SIZE] = {};  // a run whose finish failed: its names stay
  recovery_result result;
};

// Reads the present pair, once there is a leftover to judge by it. Two
// missing files agree too: a first commit that never got as far.
void look_at_pair(recovery_state& state) {
  if (state.looked) {
    return;
  }
  state.looked = true;
  read_proven(state.bits, false, state.proof->largest_first, *state.present_bits);
  read_proven(state.rle3, false, state.proof->largest_second, *state.present_rle3);
  state.agrees = agree(*state.proof, *state.present_bits, *state.present_rle3) ||
                 (!platform::name_exists(state.bits) && !platform::name_exists(state.rle3));
}

// Tells whether `entry` is a leftover of kind `tag` beside `file` that
// recovery may act on: a run id of a process that is gone, on the running
// user's own regular file. One whose process cannot be told gone or running
// is left, never acted on by a guess, and noted in `state`.
bool is_leftover_of_stopped_run(recovery_state& state, const char* entry, const char* file,
                                const char* tag, const char*& id) {
  id = id_after(entry, file, tag);
  platform::liveness alive = platform::liveness::unknown;
  if (id == nullptr || !liveness_of_run(id, alive)) {
    return false;  // a name of someone else's that only looks like ours
  }
  // A staged file may be put in place, so it must be the name of a file of
  // its own; a kept old file shares its inode with the old pair's until the
  // first rename, and is only ever removed.
  auto own = [&] {
    return std::strcmp(tag, STAGED_TAG) == 0 ? platform::is_own_single_file(entry)
                                             : platform::is_own_regular_file(entry);
  };
  if (alive == platform::liveness::unknown && own()) {
    if (state.result.undecided == 0) {
      std::snprintf(state.result.undecided_id, sizeof state.result.undecided_id, "%s", id);
    }
    ++state.result.undecided;
  }
  return alive == platform::liveness::gone && own();
}

// The first listing: staged "rle3" files, which finish a commit where they
// code the present "bits", and staged "bits" files, which are always stale.
void visit_staged(const char* entry, void* context) {
  recovery_state& state = *static_cast<recovery_state*>(context);
  const char* id = nullptr;
  if (is_leftover_of_stopped_run(state, entry, state.rle3, STAGED_TAG, id)) {
    look_at_pair(state);
    if (!state.agrees) {
      read_proven(entry, true, state.proof->largest_second, *state.leftover);
      if (agree(*state.proof, *state.present_bits, *state.leftover)) {
        if (state.finish_only_check) {
          state.found_stopped_commit = true;
          return;
        }
        const int error = replace(entry, state.rle3);
        if (error == 0) {
          ++state.result.finished;
          state.agrees = true;
        } else {
          // Left as found, for a run to finish once the way is clear.
          state.result.error = error;
          std::memcpy(state.kept_id, id, std::strlen(id) + 1);
        }
        return;
      }
    }
    if (!state.finish_only_check) {
      remove_name(entry);  // stale: it codes no "bits" in place
    }
  } else if (is_leftover_of_stopped_run(state, entry, state.bits, STAGED_TAG, id) &&
             !state.finish_only_check) {
    remove_name(entry);
  }
}

// The second listing: kept old "bits" files, put back where the present
// "rle3" codes them and not the present "bits".
void visit_kept(const char* entry, void* context) {
  recovery_state& state = *static_cast<recovery_state*>(context);
  const char* id = nullptr;
  // A stale lock file that a run killed as it took it over left under its
  // own name.
  if (is_leftover_of_stopped_run(state, entry, LOCK_FILE, KEPT_TAG, id)) {
    remove_name(entry);
    return;
  }
  if (!is_leftover_of_stopped_run(state, entry, state.bits, KEPT_TAG, id) ||
      std::strcmp(id, state.kept_id) == 0) {
    return;
  }
  look_at_pair(state);
  if (!state.agrees) {
    read_proven(entry, true, state.proof->largest_first, *state.leftover);
    if (agree(*state.proof, *state.leftover, *state.present_rle3) &&
        replace(entry, state.bits) == 0) {
      ++state.result.undone;
      state.agrees = true;
      return;
    }
  }
  remove_name(entry);
}

}  // namespace

recovery_result recover_stopped_commits(const char* bits, const char* rle3,
                                        const pair_proof& proof) {
  const fatal_events_held held;
  recovery_state state;
  state.bits = bits;
  state.rle3 = rle3;
  state.proof = &proof;
  state.result.listing_error = platform::list_folder(".", visit_staged, &state);
  if (state.result.listing_error == 0) {
    state.result.listing_error = platform::list_folder(".", visit_kept, &state);
  }
  return state.result;
}

bool stopped_commit_in_folder(const char* bits, const char* rle3, const pair_proof& proof) {
  recovery_state state;
  state.bits = bits;
  state.rle3 = rle3;
  state.proof = &proof;
  state.finish_only_check = true;
  platform::list_folder(".", visit_staged, &state);
  return state.found_stopped_commit;
}

namespace {

// A file's folder and name apart, and where to build the paths of the names
// beside it.
struct beside_file {
  char folder[sizeof(name_buffer)] = ".";
  const char* base = nullptr;
};

void visit_staged_beside(const char* entry, void* context) {
  const beside_file& file = *static_cast<const beside_file*>(context);
  const char* id = id_after(entry, file.base, STAGED_TAG);
  platform::liveness alive = platform::liveness::unknown;
  if (id == nullptr || !liveness_of_run(id, alive) || alive != platform::liveness::gone) {
    return;
  }
  name_buffer path;
  const int length = std::snprintf(path, sizeof path, "%s/%s", file.folder, entry);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path &&
      platform::is_own_single_file(path)) {
    remove_name(path);
  }
}

}  // namespace

void remove_stopped_stagings(const char* name) {
  beside_file file;
  file.base = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (platform::is_folder_separator(*p)) file.base = p + 1;
  }
  if (file.base != name) {
    // "/name" lies in the root; "dir/name" in "dir".
    const auto length = static_cast<std::size_t>(file.base - name - 1);
    if (length + 1 >= sizeof file.folder) {
      return;
    }
    std::memcpy(file.folder, name, length == 0 ? 1 : length);
    file.folder[length == 0 ? 1 : length] = '\0';
  }
  const fatal_events_held held;
  (void)platform::list_folder(file.folder, visit_staged_beside, &file);
}

}  // namespace files
