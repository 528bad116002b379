// The run id and the names a run gives its files beside a file of the
// pair (names.h).

#include "names.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace files {

char run_id[RUN_ID_SIZE] = {};

namespace {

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

}  // namespace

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

const char* id_after(const char* entry, const char* file, const char* tag) {
  const std::size_t length = std::strlen(file);
  if (std::strncmp(entry, file, length) != 0 || entry[length] != '.' ||
      std::strncmp(entry + length + 1, tag, TAG_SIZE) != 0) {
    return nullptr;
  }
  return entry + length + 1 + TAG_SIZE;
}

}  // namespace files
