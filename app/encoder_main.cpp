// screen-encoder: encodes the screen held by "colors.bin" and "screen.bin"
// in the current folder into "bits" and "rle3", and prints the residual map.
//
// Exit status: program.h's encoder_status. On a failure a message on
// standard error names the file and the reason; "bits" and "rle3" are then both as
// they were, never a part of a file, and a new "bits" beside the old "rle3"
// only where the old "bits" could not be put back (it could be neither
// linked nor copied, or the rename back failed), which a second line says.
// What a run stopped part way leaves, and what the next run puts right, is
// told in screen-encoder(1).

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files.h"
#include "pipeline.h"
#include "program.h"

namespace {

constexpr const char* PROGRAM = "screen-encoder";

struct plane {
  std::array<std::uint8_t, scan::CELL_COUNT> bytes;
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// Static, since it is large and there is one run per process.
plane colors;
plane screen;
pipeline::encoded_screen encoded;
files::staged_file staged_bits;
files::staged_file staged_rle3;

// The run that holds the lock, as the messages name it: by its run id
// where its lock file tells it.
struct holder_words {
  char text[96];
  explicit holder_words(const char* holder) {
    if (holder[0] != '\0') {
      std::snprintf(text, sizeof text, "run %s", holder);
    } else {
      std::snprintf(text, sizeof text, "another run");
    }
  }
};

// Said once, when another run has held the folder for a while.
void say_waiting(const char* holder) {
  char message[160];
  std::snprintf(message, sizeof message, "waiting for %s, which holds the current folder",
                holder_words(holder).text);
  files::report_message(PROGRAM, message);
}

int fail(const char* what, const char* name, int error) {
  // The later staged first, as the file layer asks.
  files::discard_file(staged_rle3);
  files::discard_file(staged_bits);
  files::report_error(PROGRAM, what, name, error);
  return program::encoder_status::FAILED;
}

// Prints the map on standard output, a text stream: on Windows each line
// end becomes CR LF. A terminal would act on the control bytes that high
// cell values print as, so there the map shows only printable ASCII.
int print_residual_map(scan::residual_map& map) {
  if (files::standard_output_is_terminal()) {
    pipeline::mask_unprintable(map);
  }
  return files::write_standard_output(map, files::output_mode::text);
}

}  // namespace

int main() {
  // A closed standard output fails the run, but only after the recovery:
  // every run leaves a pair that agrees.
  const int output_error = files::prepare_process();
  // Runs in one folder take turns, so that each pair of outputs comes from
  // one run's inputs; no run changes a file without the lock.
  const files::folder_lock lock = files::lock_working_folder(say_waiting);
  if (lock.exclusive) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "the file system has no file locks; locking the folder by creating %s",
                  files::LOCK_FILE);
    files::report_message(PROGRAM, message);
  }
  if (lock.error != 0) {
    const char* what = lock.failed == files::lock_step::take_over
                           ? "cannot lock the current folder: cannot take over the stale"
                       : lock.failed == files::lock_step::open
                           ? "cannot lock the current folder: cannot lock"
                           : "cannot lock the current folder: cannot create";
    files::report_error(PROGRAM, what, files::LOCK_FILE, lock.error);
    return program::encoder_status::FAILED;
  }
  if (!lock.held) {
    char message[256];
    std::snprintf(message, sizeof message,
                  "cannot lock the current folder: %s has held %s for %d seconds; nothing was "
                  "changed",
                  holder_words(lock.holder).text, files::LOCK_FILE, files::LOCK_PATIENCE_MS / 1000);
    files::report_message(PROGRAM, message);
    return program::encoder_status::FAILED;
  }
  // Only a run that has the folder to itself may take another's files for
  // a stopped run's; it does so before anything can fail, so that even a
  // failing run leaves a pair that agrees. screen-encoder(1) tells what it
  // trusts.
  {
    const files::recovery_result recovered =
        files::recover_stopped_commits("bits", "rle3", program::PAIR_PROOF);
    if (recovered.finished > 0) {
      files::report_message(PROGRAM,
                            "finished the commit of a run that was stopped: bits and rle3 "
                            "are its pair");
    }
    if (recovered.undone > 0) {
      files::report_message(PROGRAM,
                            "undid the commit of a run that was stopped: bits and rle3 are "
                            "as they were before it");
    }
    if (recovered.listing_error != 0) {
      files::report_error(PROGRAM,
                          "cannot look for what a stopped run left: cannot list the folder",
                          nullptr, recovered.listing_error);
    }
    if (recovered.undecided > 0) {
      char message[256];
      std::snprintf(message, sizeof message,
                    "cannot tell whether run %s has ended: the system shows only that its process "
                    "id is in use; what it left stays for a run that can tell",
                    recovered.undecided_id);
      files::report_message(PROGRAM, message);
    }
    if (recovered.error != 0) {
      files::report_error(PROGRAM,
                          "cannot finish the commit of a run that was stopped: cannot replace",
                          "rle3", recovered.error);
    }
  }
  if (output_error != 0) {
    return fail("cannot write", "standard output", output_error);
  }
  // Both inputs are read before anything is written.
  unsigned colors_mode = 0;
  unsigned screen_mode = 0;
  if (const int error =
          files::read_file_start("colors.bin", colors.bytes, colors.size, nullptr, &colors_mode)) {
    return fail("cannot read", "colors.bin", error);
  }
  if (const int error =
          files::read_file_start("screen.bin", screen.bytes, screen.size, nullptr, &screen_mode)) {
    return fail("cannot read", "screen.bin", error);
  }
  // The outputs tell what the inputs hold, so they are no more readable
  // than either: a private screen gives private outputs.
  const unsigned output_mode = files::PLAIN_CREATE_MODE & colors_mode & screen_mode;

  // A folder in the way would only show at the rename, after the other
  // file is replaced.
  for (const char* name : {"bits", "rle3"}) {
    if (const int error = files::check_replaceable(name)) {
      return fail("cannot replace", name, error);
    }
  }

  pipeline::encode_screen(colors.view(), screen.view(), encoded);

  if (const int error = files::stage_file("bits", encoded.bit_bytes(), staged_bits, output_mode)) {
    return fail("cannot write", "bits", error);
  }
  if (const int error = files::stage_file("rle3", encoded.rle3_bytes(), staged_rle3, output_mode)) {
    return fail("cannot write", "rle3", error);
  }
  if (const int error = print_residual_map(encoded.map)) {
    return fail("cannot write", "standard output", error);
  }
  // Both are put in place as one step: afterwards they are both new, or
  // both as they were.
  const files::commit_result committed =
      files::commit_pair(staged_bits, staged_rle3, program::PAIR_PROOF);
  if (committed.error != 0) {
    fail("cannot replace", committed.failed->name, committed.error);
    if (committed.bits_left_new) {
      files::report_message(
          PROGRAM, "bits is the new one beside the old rle3: the old bits could not be put back");
    } else if (committed.bits_missing) {
      files::report_message(PROGRAM,
                            "bits could not be put back: the next run in this folder puts the "
                            "old one back");
    }
    return program::encoder_status::FAILED;
  }
  return program::encoder_status::DONE;
}
