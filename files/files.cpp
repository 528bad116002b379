// The file layer's promises, written once over the calls of platform.h:
// whole reads, staged writes, the pair commit, its recovery after a run
// that was stopped part way, and the messages.
//
// How a pair F, S is committed, so that a run stopped at any point, even by
// SIGKILL, leaves names that tell how far it got. R is the run's id (its
// process id and a random part), the same for all of a run's names:
//
//   stage      create F.tmpR and write it; then the same for S.tmpR
//   commit     keep the old F as F.oldR (a link, else a copy); rename
//              F.tmpR -> F; rename S.tmpR -> S; remove F.oldR
//   roll back  (S cannot be replaced) rename F -> F.tmpR; rename F.oldR -> F;
//              then discard
//   discard    remove S.tmpR, then F.tmpR
//
// So S.tmpR without F.tmpR exists only once F is new, and F.oldR alone only
// once S is too. A run that holds the folder finds, of a run that is gone:
//
//   found                     state                    done
//   F.tmpR, maybe S.tmpR,     F is old, or missing     F.oldR renamed to F where F
//     maybe F.oldR              after a roll-back        is missing, else removed;
//                                                        then discard
//   S.tmpR, no F.tmpR,        F is new, S is whole     rename S.tmpR -> S, remove
//     maybe F.oldR                                       F.oldR; should S still
//                                                        fail, roll back, or
//                                                        with no F.oldR leave
//                                                        all for a later run
//   F.oldR alone              both are new             remove F.oldR
//
// No file is flushed to the disk (fsync): that made a whole run about 1.5
// times as long, against a crash of the system, not of the run; ext4, by
// default, writes a file's data before a rename that puts it over another.
// Only the renames on Windows are written through (platform_windows.cpp).

#include "files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace files {

injected_faults test_faults;

namespace {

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

// Empties the temporary name of `staged` and forgets it.
// Requires: fatal events held.
void clear_staged(staged_file& staged) {
  staged.temp_name[0] = '\0';
  for (staged_file* volatile& slot : staged_files) {
    if (slot == &staged) {
      slot = nullptr;
    }
  }
}

// The last staged goes first, as discard_file() promises.
void remove_staged_files() {
  for (int i = MAX_STAGED - 1; i >= 0; --i) {
    staged_file* staged = staged_files[i];
    if (staged != nullptr && staged->temp_name[0] != '\0') {
      platform::remove_file(staged->temp_name);
    }
  }
}

void about_to_change() {
  if (test_faults.before_each_change != nullptr) {
    test_faults.before_each_change();
  }
}

int create_new(const char* name, int& fd) {
  about_to_change();
  return platform::create_new_file(name, fd);
}

int replace(const char* from, const char* to) {
  about_to_change();
  return platform::replace_file(from, to);
}

int remove_name(const char* name) {
  about_to_change();
  return platform::remove_file(name);
}

// Writes all of `bytes` to `fd`: a file, standard output or standard error.
int write_all(int fd, std::span<const char> bytes, bool to_a_file = false) {
  while (!bytes.empty()) {
    if (to_a_file) {
      about_to_change();
    }
    std::size_t written = 0;
    if (test_faults.zero_writes > 0) {
      --test_faults.zero_writes;
    } else if (const int error =
                   platform::write_some(fd, bytes.data(), bytes.size(), written)) {
      return error;
    }
    if (written == 0) {
      return EIO;  // a device that takes nothing would be asked for ever
    }
    bytes = bytes.subspan(written);
  }
  return 0;
}

// Writes all of `bytes` into the new file `fd` and closes it, whatever the
// write met. The close reports what a delayed write could not do, on a full
// disk say.
int write_and_close(int fd, std::span<const char> bytes) {
  const int error = write_all(fd, bytes, true);
  const int close_error = platform::close_file(fd);
  return error != 0 ? error : close_error;
}

// A failure here goes unreported: there is nowhere left to report it.
void write_standard_error(const char* text) {
  (void)write_all(platform::STANDARD_ERROR, {text, std::strlen(text)});
}

// -- Names -------------------------------------------------------------------

using name_buffer = char[sizeof staged_file::temp_name];

// The kinds of name beside a file: a staged new version, and the old
// version kept while a pair is committed.
constexpr const char* STAGED_TAG = "tmp";
constexpr const char* KEPT_TAG = "old";
constexpr std::size_t TAG_SIZE = 3;

// "<process id>-<16 hex digits>", or empty until this process stages.
constexpr std::size_t RUN_ID_SIZE = 48;
char run_id[RUN_ID_SIZE] = {};

// Scatters the bits of `x` over the whole word (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  return x ^ (x >> 31);
}

// A number that differs from call to call and from process to process, even
// between processes with the same id (in containers, say), though not one an
// attacker cannot guess: the clock tells calls apart, and the address of the
// stack, which the system places at random, processes started at one moment.
std::uint64_t random_part() {
  static std::uint64_t calls = 0;
  int on_the_stack = 0;
  std::uint64_t x = mix(platform::clock_reading());
  x = mix(x ^ reinterpret_cast<std::uintptr_t>(&on_the_stack));
  x = mix(x ^ static_cast<std::uint64_t>(platform::process_id()));
  return mix(x ^ ++calls);
}

void draw_run_id() {
  std::snprintf(run_id, sizeof run_id, "%ld-%016llx", platform::process_id(),
                static_cast<unsigned long long>(random_part()));
}

// Sets `out` to the name of kind `tag` of run `id` beside `name`.
int name_beside(const char* name, const char* tag, const char* id, name_buffer& out) {
  const int length = std::snprintf(out, sizeof out, "%s.%s%s", name, tag, id);
  return length < 0 || static_cast<std::size_t>(length) >= sizeof out ? ENAMETOOLONG : 0;
}

// The run id in a staged file's name.
const char* run_id_of(const staged_file& staged) {
  return staged.temp_name + std::strlen(staged.name) + 1 + TAG_SIZE;
}

// Tells whether `text` is a run id: digits, a '-', hex digits. Sets `pid`.
bool parse_run_id(const char* text, long& pid) {
  const char* p = text;
  pid = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (pid > 100000000L) {
      return false;
    }
    pid = pid * 10 + (*p - '0');
  }
  if (p == text || *p++ != '-' || *p == '\0') {
    return false;
  }
  for (; *p != '\0'; ++p) {
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) {
      return false;
    }
  }
  return static_cast<std::size_t>(p - text) < RUN_ID_SIZE;
}

// -- Keeping the old first file ------------------------------------------------

// The largest "bits" the encoder writes; an old one that is larger is a
// file of someone else's, not worth the copy.
constexpr std::size_t LARGEST_COPY = 15000;
unsigned char copy_buffer[LARGEST_COPY + 1];

// Copies the file `from` to the new name `to`; on failure leaves no `to`.
int copy_file(const char* from, const char* to) {
  if (test_faults.copy_error != 0) {
    return test_faults.copy_error;
  }
  std::size_t size = 0;
  if (const int error = read_file_start(from, copy_buffer, size)) {
    return error;
  }
  if (size > LARGEST_COPY) {
    return EFBIG;
  }
  int fd = -1;
  if (const int error = create_new(to, fd)) {
    return error;
  }
  const int error = write_and_close(fd, {reinterpret_cast<const char*>(copy_buffer), size});
  if (error != 0) {
    remove_name(to);
  }
  return error;
}

// Keeps the file `name` under the new name `kept` too: a hard link costs no
// copy, but a file system may have none, or refuse one to a file of another
// user (Linux's fs.protected_hardlinks).
// Returns: 0, ENOENT when there is no file `name`, or why neither worked.
int keep_old_file(const char* name, const char* kept) {
  about_to_change();
  const int link_error =
      test_faults.backup_error != 0 ? test_faults.backup_error : platform::link_file(name, kept);
  if (link_error == 0 || link_error == ENOENT) {
    return link_error;
  }
  const int copy_error = copy_file(name, kept);
  // There is an old file, whatever the copy met.
  return copy_error == ENOENT ? EIO : copy_error;
}

// -- Recovery ----------------------------------------------------------------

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

// Tells whether `entry` is "<file>.<tag><run id>" and then where the id starts.
const char* id_after(const char* entry, const char* file, const char* tag) {
  const std::size_t length = std::strlen(file);
  if (std::strncmp(entry, file, length) != 0 || entry[length] != '.' ||
      std::strncmp(entry + length + 1, tag, TAG_SIZE) != 0) {
    return nullptr;
  }
  return entry + length + 1 + TAG_SIZE;
}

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

// Puts the first file's old version back over its new one, which gets its
// staged name again, so that what is left reads as "not yet committed".
// Returns: 0, or why the first file is still the new one.
int roll_back_first(const char* first, const char* staged, const char* kept) {
  if (const int error = replace(first, staged)) {
    return error;
  }
  if (kept == nullptr) {
    return 0;  // there was no old file: none is the old state
  }
  if (const int error = replace(kept, first)) {
    replace(staged, first);
    return error;
  }
  return 0;
}

}  // namespace

int prepare_process() {
  platform::on_fatal_event(remove_staged_files);
  return platform::prepare_standard_streams();
}

folder_lock lock_working_folder() {
  // Runs take a few milliseconds; files.h says what a longer hold means.
  constexpr int PATIENCE_MS = 2000;
  folder_lock lock;
  lock.open_error = platform::lock_working_folder(PATIENCE_MS, lock.held);
  return lock;
}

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

int read_file_start(const char* name, std::span<std::uint8_t> buffer, std::size_t& size) {
  size = 0;
  int fd = -1;
  if (const int error = platform::open_for_reading(name, fd)) {
    return error;
  }
  int error = 0;
  // A pipe or a FIFO may hand over fewer bytes than are coming: only the
  // end of the file ends the read.
  while (size < buffer.size()) {
    std::size_t got = 0;
    if ((error = platform::read_some(fd, buffer.data() + size, buffer.size() - size, got)) != 0 ||
        got == 0) {
      break;
    }
    size += got;
  }
  platform::close_file(fd);
  return error;
}

int stage_file(const char* name, std::span<const char> bytes, staged_file& staged) {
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
      }
      if ((error = name_beside(name, STAGED_TAG, run_id, temp_name)) == 0) {
        error = create_new(temp_name, fd);
      }
    }
    if (error != 0) {
      clear_staged(staged);
      return error;
    }
    std::memcpy(staged.temp_name, temp_name, sizeof temp_name);
  }
  int error = write_and_close(fd, bytes);
  if (error == 0) {
    error = test_faults.close_error;
  }
  if (error != 0) {
    discard_file(staged);
  }
  return error;
}

int check_replaceable(const char* name) { return platform::check_replaceable(name); }

commit_result commit_pair(staged_file& first, staged_file& second) {
  const fatal_events_held held;

  // A recovery pairs the two by their run id.
  if (std::strcmp(run_id_of(first), run_id_of(second)) != 0) {
    discard_file(second);
    discard_file(first);
    return {EEXIST, &second, false};
  }

  // The first file's old version, kept under a second name until the second
  // file is in place, so that a failing second replace can put it back.
  name_buffer kept;
  int keep_error = name_beside(first.name, KEPT_TAG, run_id_of(first), kept);
  if (keep_error == 0) {
    keep_error = keep_old_file(first.name, kept);
  }
  // With no old file, putting back means removing the new one.
  const bool had_old = keep_error != ENOENT;
  const bool was_kept = keep_error == 0;

  if (const int error = replace(first.temp_name, first.name)) {
    if (was_kept) {
      remove_name(kept);
    }
    discard_file(second);
    discard_file(first);
    return {error, &first, false};
  }
  name_buffer first_staged;
  std::memcpy(first_staged, first.temp_name, sizeof first_staged);
  clear_staged(first);

  if (test_faults.between_replaces != nullptr) {
    test_faults.between_replaces();
  }
  int error = test_faults.second_replace_error;
  if (error == 0) {
    error = replace(second.temp_name, second.name);
  }
  if (error != 0) {
    bool first_left_new = true;
    if (was_kept || !had_old) {
      first_left_new = roll_back_first(first.name, first_staged, was_kept ? kept : nullptr) != 0;
    }
    discard_file(second);
    if (!first_left_new) {
      remove_name(first_staged);
    } else if (was_kept) {
      remove_name(kept);  // a stray old file beside a new one would be put back
    }
    return {error, &second, first_left_new};
  }
  clear_staged(second);
  if (was_kept) {
    remove_name(kept);
  }
  return {};
}

void discard_file(staged_file& staged) {
  const fatal_events_held held;
  if (staged.temp_name[0] != '\0') {
    remove_name(staged.temp_name);
    clear_staged(staged);
  }
}

void console_event_for_tests() { platform::console_event_for_tests(); }

int write_standard_output(std::span<const char> bytes, output_mode mode) {
  platform::set_standard_output_mode(mode);
  return write_all(platform::STANDARD_OUTPUT, bytes);
}

bool standard_output_is_terminal() { return platform::standard_output_is_terminal(); }

void report_error(const char* program, const char* what, const char* name, int error) {
  char message[512];
  if (name != nullptr) {
    std::snprintf(message, sizeof message, "%s: %s %s: %s\n", program, what, name,
                  std::strerror(error));
  } else {
    std::snprintf(message, sizeof message, "%s: %s: %s\n", program, what, std::strerror(error));
  }
  write_standard_error(message);
}

void report_message(const char* program, const char* message) {
  write_standard_error(program);
  write_standard_error(": ");
  write_standard_error(message);
  write_standard_error("\n");
}

}  // namespace files
