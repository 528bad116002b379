// Staging: the run id and the names it gives, the staged files a run holds,
// and their removal when an event ends the process.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "changes.h"
#include "files.h"
#include "names.h"
#include "platform.h"

namespace files {

char run_id[RUN_ID_SIZE] = {};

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

void clear_staged(staged_file& staged) {
  staged.temp_name[0] = '\0';
  for (staged_file* volatile& slot : staged_files) {
    if (slot == &staged) {
      slot = nullptr;
    }
  }
}

void draw_run_id() {
  static const unsigned long long start_time = platform::process_start_time();
  std::snprintf(run_id, sizeof run_id, "%ld-%llx-%016llx", platform::process_id(), start_time,
                static_cast<unsigned long long>(random_part()));
}

int name_beside(const char* name, const char* tag, const char* id, name_buffer& out) {
  const int length = std::snprintf(out, sizeof out, "%s.%s%s", name, tag, id);
  return length < 0 || static_cast<std::size_t>(length) >= sizeof out ? ENAMETOOLONG : 0;
}

const char* run_id_of(const staged_file& staged) {
  return staged.temp_name + std::strlen(staged.name) + 1 + TAG_SIZE;
}

namespace {

// Reads the hex digits at `p`, lower case, and moves `p` past them.
// Returns: how many there were.
std::size_t read_hex(const char*& p, unsigned long long& value) {
  const char* start = p;
  value = 0;
  for (; (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'); ++p) {
    value = value << 4 | static_cast<unsigned>(*p <= '9' ? *p - '0' : *p - 'a' + 10);
  }
  return static_cast<std::size_t>(p - start);
}

}  // namespace

bool parse_run_id(const char* text, long& pid, unsigned long long& start_time) {
  constexpr std::size_t MOST_PID_DIGITS = 10;
  constexpr long long LARGEST_PID = 0x7fffffff;
  constexpr std::size_t RANDOM_DIGITS = 16;
  const char* p = text;
  long long value = 0;
  for (; *p >= '0' && *p <= '9' && p - text < static_cast<long>(MOST_PID_DIGITS); ++p) {
    value = value * 10 + (*p - '0');
  }
  if (p == text || value > LARGEST_PID || *p++ != '-') {
    return false;
  }
  pid = static_cast<long>(value);
  unsigned long long first = 0;
  const std::size_t first_digits = read_hex(p, first);
  if (*p == '\0') {
    // "<pid>-<random>", as the version before wrote it, with no start time.
    start_time = 0;
    return first_digits == RANDOM_DIGITS;
  }
  unsigned long long random = 0;
  start_time = first;
  return first_digits >= 1 && first_digits <= 16 && *p++ == '-' &&
         read_hex(p, random) == RANDOM_DIGITS && *p == '\0';
}

platform::liveness liveness_of_run(long pid, unsigned long long start_time) {
  if (pid != platform::process_id()) {
    return process_liveness(pid, start_time);
  }
  const bool this_process = start_time != 0 && start_time == platform::process_start_time();
  return this_process ? platform::liveness::running : platform::liveness::gone;
}

const char* id_after(const char* entry, const char* file, const char* tag) {
  const std::size_t length = std::strlen(file);
  if (std::strncmp(entry, file, length) != 0 || entry[length] != '.' ||
      std::strncmp(entry + length + 1, tag, TAG_SIZE) != 0) {
    return nullptr;
  }
  return entry + length + 1 + TAG_SIZE;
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
