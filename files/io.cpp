// Whole reads, whole writes and the messages, over the calls of platform.h
// and of the test seam.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "changes.h"
#include "files.h"
#include "platform.h"

namespace files {

int write_all(int fd, std::span<const char> bytes, bool to_a_file) {
  while (!bytes.empty()) {
    if (to_a_file) {
      about_to_change();
    }
    std::size_t written = 0;
    if (const int error = write_some(fd, bytes.data(), bytes.size(), written)) {
      return error;
    }
    if (written == 0) {
      return EIO;  // a device that takes nothing would be asked for ever
    }
    bytes = bytes.subspan(written);
  }
  return 0;
}

int write_and_close(int fd, std::span<const char> bytes) {
  const int error = write_all(fd, bytes, true);
  const int close_error = close_written(fd);
  return error != 0 ? error : close_error;
}

namespace {

// A failure here goes unreported: there is nowhere left to report it.
void write_standard_error(const char* text) {
  (void)write_all(platform::STANDARD_ERROR, {text, std::strlen(text)});
}

}  // namespace

int read_file_start(const char* name, std::span<std::uint8_t> buffer, std::size_t& size,
                    std::size_t* whole_size, unsigned* mode) {
  size = 0;
  int fd = -1;
  if (const int error = platform::open_for_reading(name, fd)) {
    return error;
  }
  int error = mode != nullptr ? platform::file_mode(fd, *mode) : 0;
  while (error == 0 && size < buffer.size()) {
    std::size_t got = 0;
    if ((error = platform::read_some(fd, buffer.data() + size, buffer.size() - size, got)) != 0 ||
        got == 0) {
      break;
    }
    size += got;
  }
  if (error == 0 && whole_size != nullptr) {
    // The system's size, not a read to the end: a sparse file of any size
    // costs no more than its first bytes.
    unsigned long long total = 0;
    error = platform::file_size(fd, total);
    *whole_size = total > size ? static_cast<std::size_t>(total) : size;
  }
  platform::close_file(fd);
  return error;
}

int check_replaceable(const char* name) { return platform::check_replaceable(name); }

int write_standard_output(std::span<const char> bytes, output_mode mode) {
  platform::set_standard_output_mode(mode == output_mode::text);
  return write_all(platform::STANDARD_OUTPUT, bytes);
}

bool standard_output_is_terminal() { return platform::standard_output_is_terminal(); }

void report_error(const char* program, const char* what, const char* name, int error) {
  char message[512];
  const char* reason = error == NOT_REGULAR_FILE
                           ? "not a regular file (a FIFO, a socket or a device, say)"
                       : error == SYMBOLIC_LINK ? "a symbolic link, which is not followed"
                                                : std::strerror(error);
  if (name != nullptr) {
    std::snprintf(message, sizeof message, "%s: %s %s: %s\n", program, what, name, reason);
  } else {
    std::snprintf(message, sizeof message, "%s: %s: %s\n", program, what, reason);
  }
  write_standard_error(message);
}

void report_message(const char* program, const char* message) {
  // One write, so that runs sharing one standard error keep their lines
  // whole.
  char line[1024];
  std::snprintf(line, sizeof line, "%s: %s\n", program, message);
  write_standard_error(line);
}

}  // namespace files
