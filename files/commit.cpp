// The pair commit: two staged files put in place as one step, and the way
// back when the second cannot be.
//
// How the pair F and S (the encoder's "bits" and "rle3", which agrees
// with it) is committed, so
// that a run stopped at any point, even by SIGKILL, leaves names that tell
// how far it got. R is the run's id, the
// same for all of a run's names; screen-encoder(1) tells the story as users
// see it.
//
//   stage      create F.tmpR and write it; then the same for S.tmpR
//   commit     keep the old F as F.oldR (a link, else a copy); rename
//              F.tmpR -> F; rename S.tmpR -> S; remove F.oldR
//   roll back  (S cannot be replaced) rename F -> F.tmpR; rename F.oldR -> F;
//              then discard; should neither F go back, F is missing and
//              F.tmpR and F.oldR stay
//   discard    remove S.tmpR, then F.tmpR
//
// What a gone run left, and what the next run that holds the folder does
// (recovery.cpp), by what the files prove rather than by which names exist:
//
//   state after the kill      found                    done
//   staged, not yet renamed   F.tmpR, S.tmpR, F.oldR   all removed: the pair agrees
//   between the renames       S.tmpR that codes F      rename S.tmpR -> S
//   rolled back to F missing  F.oldR that S codes      rename F.oldR -> F
//   committed                 F.oldR                   removed: the pair agrees
//   stale, planted, foreign   anything else            removed when the user's own
//                                                        regular file, else left
//
// No file is flushed to the disk (fsync); bench/README.md says what a flush
// cost. Only the renames on Windows are written through
// (platform_windows.cpp).

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "changes.h"
#include "files.h"
#include "names.h"
#include "platform.h"

namespace files {
namespace {

unsigned char copy_buffer[LARGEST_PAIR_FILE + 1];

// Copies the regular file `from`, of at most `largest` bytes (a larger one
// is EFBIG), to the new name `to`, with its mode, and without following a
// link or waiting on a FIFO: the first file's name may be one that someone
// else planted. On failure leaves no `to`.
int copy_file(const char* from, const char* to, std::size_t largest) {
  largest = std::min(largest, LARGEST_PAIR_FILE);
  int in = -1;
  if (const int error = open_copy_source(from, in)) {
    return error == ELOOP ? platform::copy_link(from, to) : error;
  }
  unsigned mode = 0;
  std::size_t size = 0;
  int error = platform::file_mode(in, mode);
  while (error == 0 && size <= largest) {
    std::size_t got = 0;
    if ((error = platform::read_some(in, copy_buffer + size, largest + 1 - size, got)) != 0 ||
        got == 0) {
      break;
    }
    size += got;
  }
  platform::close_file(in);
  if (error != 0) {
    return error;
  }
  if (size > largest) {
    return EFBIG;
  }
  int fd = -1;
  // Readable by none but the user until it has its original's mode.
  if (const int create_error = create_new(to, 0600, fd)) {
    return create_error;
  }
  // A file system that keeps no modes (a FAT under FUSE, say) refuses
  // them: the copy, there only to be put back, is kept with the mode it has.
  error = set_copy_mode(fd, mode);
  if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS) {
    error = 0;
  }
  const int write_error = write_and_close(fd, {reinterpret_cast<const char*>(copy_buffer), size});
  if (error == 0) {
    error = write_error;
  }
  if (error != 0) {
    remove_name(to);
  }
  return error;
}

// Keeps the file `name` under the new name `kept` too: a hard link costs no
// copy, but a file system may have none, or refuse one to a file of another
// user (Linux's fs.protected_hardlinks), and none is made to another user's
// file.
// Returns: 0, ENOENT when there is no file `name`, or why neither worked.
int keep_old_file(const char* name, const char* kept, std::size_t largest) {
  // A second name for another user's file, in a folder that others may
  // write but only owners remove from (sticky), could not be removed
  // again: that file is copied.
  const int link_error = !platform::name_exists(name)  ? ENOENT
                         : platform::is_own_name(name) ? link_kept(name, kept)
                                                       : EPERM;
  if (link_error == 0 || link_error == ENOENT) {
    return link_error;
  }
  const int copy_error = copy_file(name, kept, largest);
  // There is an old file, whatever the copy met.
  return copy_error == ENOENT ? EIO : copy_error;
}

// How far a roll-back got.
enum class rolled { back, still_new, missing };

// Puts the first file's old version `kept` back over its new one, which
// gets its staged name again, so that what is left reads as "not yet
// committed"; with `kept` null there was no old file, and none is put back.
// Should the old one not go back and the new one not either, the first is
// missing, and both names stay for the next run's recovery to put right.
rolled roll_back_first(const char* first, const char* staged, const char* kept) {
  if (replace(first, staged) != 0) {
    return rolled::still_new;
  }
  if (kept == nullptr) {
    return rolled::back;  // there was no old file: none is the old state
  }
  if (put_back(kept, first) != 0) {
    const bool new_again = new_back(staged, first) == 0;
    return new_again ? rolled::still_new : rolled::missing;
  }
  return rolled::back;
}

}  // namespace

commit_result commit_pair(staged_file& bits, staged_file& rle3, const pair_proof& proof) {
  const fatal_events_held held;

  // A recovery pairs the two by their run id.
  if (std::strcmp(run_id_of(bits), run_id_of(rle3)) != 0) {
    discard_file(rle3);
    discard_file(bits);
    return {EEXIST, &rle3, false};
  }

  // The old "bits", kept under a second name until "rle3" is in place, so
  // that a failing second replace can put it back.
  name_buffer kept;
  int keep_error = name_beside(bits.name, KEPT_TAG, run_id_of(bits), kept);
  if (keep_error == 0) {
    keep_error = keep_old_file(bits.name, kept, proof.largest_first);
  }
  // With no old file, putting back means removing the new one.
  const bool had_old = keep_error != ENOENT;
  const bool was_kept = keep_error == 0;

  if (const int error = replace(bits.temp_name, bits.name)) {
    if (was_kept) {
      remove_name(kept);
    }
    discard_file(rle3);
    discard_file(bits);
    return {error, &bits, false};
  }
  name_buffer bits_staged;
  std::memcpy(bits_staged, bits.temp_name, sizeof bits_staged);
  clear_staged(bits);

  if (const int error = replace_second(rle3.temp_name, rle3.name); error != 0) {
    rolled outcome = rolled::still_new;
    if (was_kept || !had_old) {
      outcome = roll_back_first(bits.name, bits_staged, was_kept ? kept : nullptr);
    }
    discard_file(rle3);
    if (outcome == rolled::back) {
      remove_name(bits_staged);
    } else if (outcome == rolled::still_new && was_kept) {
      remove_name(kept);  // a stray old file beside a new one would be put back
    }
    return {error, &rle3, outcome == rolled::still_new, outcome == rolled::missing};
  }
  clear_staged(rle3);
  if (was_kept) {
    remove_name(kept);
  }
  return {};
}

}  // namespace files
