// What the file layer's recovery tests share: the rle3 that codes a bit
// stream, to plant pairs that agree or not, and a recovery run in a folder.

#ifndef SCREEN_ENCODER_TESTS_RECOVERY_SUPPORT_H
#define SCREEN_ENCODER_TESTS_RECOVERY_SUPPORT_H

#include <filesystem>
#include <string>

#include "files.h"
#include "pipeline.h"
#include "runcode.h"

namespace testing_support {

// What proves the pair, as the encoder has it.
inline constexpr files::pair_proof PAIR_PROOF = {pipeline::rle3_codes_bits, scan::MAX_BITS,
                                                 pipeline::RLE3_CAPACITY};

// The rle3 that codes `bits`.
inline std::string rle3_of(const std::string& bits) {
  std::string out(runcode::max_run_code_size(bits.size()), '\0');
  out.resize(runcode::encode_runs({bits.data(), bits.size()}, {out.data(), out.size()}));
  return out;
}

// Runs the recovery of the pair in `folder`, which it is about.
inline files::recovery_result recover_in(const std::filesystem::path& folder) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const files::recovery_result result = files::recover_stopped_commits("bits", "rle3", PAIR_PROOF);
  std::filesystem::current_path(before);
  return result;
}

}  // namespace testing_support

#endif  // SCREEN_ENCODER_TESTS_RECOVERY_SUPPORT_H
