// The lists the advice takes on a command line: --blank's character codes
// and --try's changes, read (and --try's written) in one place.

#include <charconv>

#include "advice.h"

namespace advice {
namespace {

// A whole number from 0 to `most`, all of `text`.
bool parse_number(std::string_view text, std::size_t most, std::size_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // std::from_chars takes no leading space or sign for an unsigned value and reports overflow as
  // an error. Comparing `stop` with `end` refuses trailing characters, as in "7a".
  return !text.empty() && error == std::errc() && stop == end && value <= most;
}

}  // namespace

bool parse_blank_codes(std::string_view list, std::array<bool, 256>& codes, std::string_view& bad) {
  // Codes are gathered in a copy and handed over only at the end of the list, so a failure at any
  // item leaves `codes` as it was.
  std::array<bool, 256> named = codes;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::size_t dash = item.find('-');
    std::size_t low = 0;
    std::size_t high = 0;
    const bool ok = dash == std::string_view::npos
                        ? parse_number(item, 255, low) && (high = low, true)
                        : parse_number(item.substr(0, dash), 255, low) &&
                              parse_number(item.substr(dash + 1), 255, high) && low <= high;
    if (!ok) {
      // `bad` is a view into the caller's text and is valid only as long as that text is.
      bad = item;
      return false;
    }
    for (std::size_t code = low; code <= high; ++code) named[code] = true;
    if (comma == std::string_view::npos) {
      codes = named;
      return true;
    }
    list.remove_prefix(comma + 1);
  }
}

// Both spans need room for what is read, which refusing repeats limits to 256 colour changes and
// CELL_COUNT cells. On failure the counts keep the entries read before the bad one, so they mean
// something only when the result is true.
bool parse_try_list(std::string_view list, std::span<color_change> changes,
                    std::size_t& change_count, std::span<cell_setting> cells,
                    std::size_t& cell_count, try_error& error) {
  std::array<bool, 256> named{};
  std::array<bool, scan::CELL_COUNT> cell_named{};
  change_count = 0;
  cell_count = 0;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view change = list.substr(0, comma);
    const std::size_t equals = change.find('=');
    std::size_t from = 0;
    std::size_t to = 0;
    if (change.starts_with("@")) {
      // The item starts with "@", so an equals sign is at position 1 or later and `equals - 1`
      // cannot wrap. "@=5" gives an empty cell number, which parse_number refuses.
      if (equals == std::string_view::npos ||
          !parse_number(change.substr(1, equals - 1), scan::CELL_COUNT - 1, from) ||
          !parse_number(change.substr(equals + 1), 255, to)) {
        error = {try_error::kind::bad_cell, change, 0};
        return false;
      }
      if (cell_named[from]) {
        error = {try_error::kind::set_twice, change, from};
        return false;
      }
      cell_named[from] = true;
      cells[cell_count++] = {static_cast<std::uint16_t>(from), static_cast<std::uint8_t>(to)};
    } else {
      if (equals == std::string_view::npos || !parse_number(change.substr(0, equals), 255, from) ||
          !parse_number(change.substr(equals + 1), 255, to)) {
        error = {try_error::kind::bad_change, change, 0};
        return false;
      }
      // Changes to whole colours apply all at once, so 1=2,1=3 would have no single meaning.
      // 1=2,2=1 is fine, because only the left side must be unique.
      if (named[from]) {
        error = {try_error::kind::changed_twice, change, from};
        return false;
      }
      named[from] = true;
      changes[change_count++] = {static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to)};
    }
    if (comma == std::string_view::npos) {
      return true;
    }
    // The next round starts after the comma, so an empty item, also one after a final comma, is
    // refused as a bad change.
    list.remove_prefix(comma + 1);
  }
}

// Writes the form parse_try_list reads, so the two must change together. The caller puts the
// commas between entries.
void add_try_change(pipeline::text_builder& text, const color_change& change) {
  text.add(change.from).add("=").add(change.to);
}

void add_try_cell(pipeline::text_builder& text, std::size_t cell, std::uint8_t to) {
  text.add("@").add(static_cast<std::int64_t>(cell)).add("=").add(to);
}

}  // namespace advice
