// The character codes that draw no ink, as --blank lists them.

#include <charconv>

#include "advice.h"

namespace advice {
namespace {

// A code from 0 to 255, all of `text`.
bool parse_code(std::string_view text, std::size_t& code) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, code);
  // The number must fill the whole item, so "12x" fails at `stop`, while 256 parses and fails the
  // limit.
  return !text.empty() && error == std::errc() && stop == end && code <= 255;
}

}  // namespace

bool parse_blank_codes(std::string_view list, std::array<bool, 256>& codes, std::string_view& bad) {
  // Work goes into a copy that already holds the caller's codes: a good list adds to them, and a
  // bad one leaves them untouched.
  std::array<bool, 256> named = codes;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::size_t dash = item.find('-');
    std::size_t low = 0;
    std::size_t high = 0;
    // Without a dash the comma expression sets `high` to `low`, so a single code runs through the
    // loop below as a range of one.
    const bool ok = dash == std::string_view::npos
                        ? parse_code(item, low) && (high = low, true)
                        : parse_code(item.substr(0, dash), low) &&
                              parse_code(item.substr(dash + 1), high) && low <= high;
    if (!ok) {
      bad = item;
      return false;
    }
    for (std::size_t code = low; code <= high; ++code) named[code] = true;
    if (comma == std::string_view::npos) {
      codes = named;
      return true;
    }
    // A comma at the end leaves an empty item for the next round, which is refused.
    list.remove_prefix(comma + 1);
  }
}

}  // namespace advice
