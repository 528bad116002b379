// The decoder's pipeline in memory: decodes "rle3", replays the passes and
// checks what they rebuild against the two planes. It opens no file and
// prints nothing.

#ifndef SCREEN_ENCODER_APP_VERIFY_SCREEN_H
#define SCREEN_ENCODER_APP_VERIFY_SCREEN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runcode.h"
#include "scan.h"

namespace app {

enum class verdict {
  match,      // "rle3" codes exactly these planes
  mismatch,   // it decodes, but to another screen
  malformed,  // it is no run code stream of a screen
};

struct verification {
  verdict outcome = verdict::match;
  runcode::decode_result decoded;  // the bits and codes, or why decoding failed
  char message[256] = {};          // for a mismatch or a malformed stream
};

// Decodes `rle3` into `bits`, at most scan::MAX_BITS of them: a longer
// stream is no screen's. Changes: `bits`.
runcode::decode_result decode_screen_bits(std::span<const char> rle3, scan::bit_stream& bits);

// Writes into `message` where and why `decoded`, the failed decoding of
// `rle3`, failed: that `rle3` is empty, or the offset, counted from 0, of
// the code cut short or too long, or of the bad byte, which it names (as in
// "a line feed (0x0a)") and says when it is the last.
void describe_decode_failure(const runcode::decode_result& decoded, std::span<const char> rle3,
                             std::span<char> message);

// Checks that `rle3` is what the encoder writes for the colour plane
// `colors` and the character plane `screen`, both taken as the encoder
// loads them. On a mismatch the message says that the stream is too short
// for the planes, or names a bit that no encoding writes (a '1' for a cell
// that gave '0' earlier in the same pass), or the first cell that differs in
// row order, colour plane first, or says that the stream is too long.
// Changes: `out`, and `bits`, which receives the decoded stream.
void verify_screen(std::span<const std::uint8_t> colors, std::span<const std::uint8_t> screen,
                   std::span<const char> rle3, scan::bit_stream& bits, verification& out);

}  // namespace app

#endif  // SCREEN_ENCODER_APP_VERIFY_SCREEN_H
