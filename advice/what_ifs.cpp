// The what-ifs: the bits that a change of colour inserts, deletes or
// flips, and the size of "rle3" from the runs around them, or from coding
// the changed screen again where that is cheaper.

#include <algorithm>
#include <cassert>

#include "advice.h"
#include "what_if_tables.h"

namespace advice {
namespace {

// The changed bits past which a what-if is coded again: an encoding costs
// about as much as working out 3,000 of them from the runs.
constexpr std::size_t REENCODE_EDITS = 3000;

// Codes runs as they are built from pieces, joining pieces of one value.
struct run_joiner {
  std::uint32_t value = 0;
  std::uint32_t length = 0;
  std::size_t size = 0;

  void add(std::uint32_t bit, std::uint32_t count) {
    if (bit == value) {
      length += count;
      return;
    }
    size += RUN_CODE_SIZE[length];  // 0 for no run yet
    value = bit;
    length = count;
  }
  std::size_t finish() const { return size + RUN_CODE_SIZE[length]; }
};

int run_length(const advice_base& base, std::size_t run) {
  return base.run_start[run + 1] - base.run_start[run];
}

// What one edit alone changes in the size: the run it lands in grows,
// shrinks or splits, or, when it empties or fills a run of one, its two
// neighbours join. It reads only the runs that hold its neighbours.
int lone_edit_change(const advice_base& base, const bit_edit& edit) {
  const std::size_t q = edit.position;
  if (edit.kind == INSERT) {
    const std::size_t before = base.run_of[q - 1];
    const int length = run_length(base, before);
    if ((before & 1) == edit.bit) {
      return code_size(length + 1) - code_size(length);  // joins the run before it
    }
    if (q > base.bit_count) {
      return code_size(1);  // a new last run
    }
    const std::size_t after = base.run_of[q];
    if (after != before) {  // joins the run after it, which holds its value
      const int next = run_length(base, after);
      return code_size(next + 1) - code_size(next);
    }
    const int offset = static_cast<int>(q - base.run_start[before]);
    return code_size(offset) + code_size(1) + code_size(length - offset) - code_size(length);
  }
  const std::size_t run = base.run_of[q];
  const int length = run_length(base, run);
  const bool last = run + 1 == base.run_count;
  if (length == 1) {
    // Not run 0, which holds the leading '0', never edited, before q.
    const int previous = run_length(base, run - 1);
    const int next = last ? 0 : run_length(base, run + 1);
    const int joined = previous + next + (edit.kind == FLIP ? 1 : 0);
    return code_size(joined) - code_size(previous) - code_size(1) - code_size(next);
  }
  const int shorter = code_size(length - 1) - code_size(length);
  if (edit.kind == DELETE) {
    return shorter;
  }
  const int offset = static_cast<int>(q - base.run_start[run]);
  if (offset == 0) {  // the flipped bit joins the run before
    const int previous = run_length(base, run - 1);
    return code_size(previous + 1) - code_size(previous) + shorter;
  }
  if (offset == length - 1) {  // ... or the run after, or starts the last
    const int next = last ? 0 : run_length(base, run + 1);
    return code_size(next + 1) - code_size(next) + shorter;
  }
  return code_size(offset) + code_size(1) + code_size(length - offset - 1) - code_size(length);
}

// The size of "rle3" with `edits` made to the stream. Edits are in stream
// order, an insert before any other edit at its position. An edit can
// change only the runs that hold its neighbours, so the runs from the one
// before the first edit of a group to the one after its last are coded
// again, a group being edits whose runs overlap; the runs in between
// groups keep their codes.
std::size_t size_after(const advice_base& base, std::span<const bit_edit> edits) {
  // The runs that hold the neighbours of an edit's bit.
  auto run_before = [&](const bit_edit& edit) { return base.run_of[edit.position - 1]; };
  auto run_after = [&](const bit_edit& edit) { return base.run_of[edit.position + 1]; };
  auto size = static_cast<std::int64_t>(base.rle3_bits);
  const bit_edit* edit = edits.data();
  const bit_edit* const end = edit + edits.size();
  while (edit != end) {
    const std::size_t first_run = run_before(*edit);
    std::size_t end_run = run_after(*edit);
    if (edit + 1 == end || run_before(edit[1]) > end_run) {
      size += lone_edit_change(base, *edit++);
      continue;
    }
    // The group's runs coded again, from their pieces that stay as they
    // were and the bits that the edits put in; the group grows while the
    // next edit's runs overlap its own.
    run_joiner joiner;
    std::size_t cursor = base.run_start[first_run];
    std::size_t run = first_run;  // the run that holds `cursor`
    std::size_t run_end = base.run_start[run + 1];
    auto keep_up_to = [&](std::size_t to) {
      for (; run_end <= to; run_end = base.run_start[++run + 1]) {
        joiner.add(static_cast<std::uint32_t>(run & 1),
                   static_cast<std::uint32_t>(run_end - cursor));
        cursor = run_end;
      }
      if (to > cursor) {
        joiner.add(static_cast<std::uint32_t>(run & 1), static_cast<std::uint32_t>(to - cursor));
        cursor = to;
      }
    };
    do {
      end_run = std::max<std::size_t>(end_run, run_after(*edit));
      keep_up_to(edit->position);
      if (edit->kind != DELETE) {
        joiner.add(edit->bit, 1);
      }
      if (edit->kind != INSERT) {
        // Past the bit deleted or flipped.
        if (++cursor == run_end) {
          run_end = base.run_start[++run + 1];
        }
      }
    } while (++edit != end && run_before(*edit) <= end_run);
    keep_up_to(base.run_start[end_run + 1]);
    size += static_cast<std::int64_t>(joiner.finish()) -
            static_cast<std::int64_t>(base.code_sizes_before[end_run + 1] -
                                      base.code_sizes_before[first_run]);
  }
  assert(size > 0);
  return static_cast<std::size_t>(size);
}

// What pass k does to the bit of a cell that goes from a value met last by
// pass `from` to one met last by `to`: the first pass that meets it both
// ways flips its bit, the later passes that meet it one way only insert or
// delete it.
bit_edit edit_in_pass(const advice_base& base, int k, int lowest, int from, int to,
                      std::size_t cell) {
  bit_edit edit;
  edit.position = base.bit_position[cell][k];
  edit.kind = k == lowest ? FLIP : from > to ? DELETE : INSERT;
  edit.bit = to == k ? 1 : 0;
  return edit;
}

std::size_t reencode(const advice_base& base, what_if_scratch& scratch) {
  pipeline::encode_screen(scratch.changed, {base.screen.data(), base.screen_size}, scratch.encoded);
  return scratch.encoded.rle3_size;
}

std::size_t reencode_recoloring(const advice_base& base, what_if_scratch& scratch,
                                std::uint8_t from, std::uint8_t to) {
  scratch.changed = base.colors;
  std::replace(scratch.changed.begin(), scratch.changed.end(), from, to);
  return reencode(base, scratch);
}

}  // namespace

std::size_t size_with_cell(const advice_base& base, what_if_scratch& scratch, std::size_t cell,
                           std::uint8_t to) {
  const std::uint8_t value = base.colors[cell];
  if (value == to) {
    return base.rle3_bits;
  }
  if (base.method == advice_method::reencode) {
    scratch.changed = base.colors;
    scratch.changed[cell] = to;
    return reencode(base, scratch);
  }
  const int from_pass = LAST_PASS[value];
  const int to_pass = LAST_PASS[to];
  if (from_pass == to_pass) {
    return base.rle3_bits;
  }
  const int lowest = std::min(from_pass, to_pass);
  const int highest = std::min(std::max(from_pass, to_pass), scan::COLOR_PASS_COUNT);
  // A flip in the first pass that meets the cell both ways, if any, then
  // the bit deleted or inserted in each later one; an inserted bit is '1'
  // in the pass that takes the new colour.
  const auto& position = base.bit_position[cell];
  bit_edit* const edits = scratch.edits.data();
  std::size_t n = 0;
  if (lowest >= 1) {
    edits[n++] = {position[lowest], FLIP, static_cast<std::uint8_t>(to_pass == lowest ? 1 : 0)};
  }
  const std::uint8_t kind = from_pass > to_pass ? DELETE : INSERT;
  for (int k = std::max(lowest + 1, 1); k <= highest; ++k) {
    edits[n++] = {position[k], kind, 0};
  }
  if (kind == INSERT && to_pass <= scan::COLOR_PASS_COUNT) {
    edits[n - 1].bit = 1;  // the last pass meets it at to_pass and takes it
  }
  return size_after(base, {edits, n});
}

std::size_t size_with_recoloring(const advice_base& base, what_if_scratch& scratch,
                                 std::uint8_t from, std::uint8_t to) {
  const std::size_t begin = base.value_start[from];
  const std::size_t end = base.value_start[from + 1];
  if (from == to || begin == end) {
    return base.rle3_bits;
  }
  if (base.method == advice_method::reencode) {
    return reencode_recoloring(base, scratch, from, to);
  }
  const int from_pass = LAST_PASS[from];
  const int to_pass = LAST_PASS[to];
  if (from_pass == to_pass) {
    return base.rle3_bits;
  }
  const int lowest = std::min(from_pass, to_pass);
  const int highest = std::min(std::max(from_pass, to_pass), scan::COLOR_PASS_COUNT);
  // Past a few thousand changed bits, coding the screen again is cheaper.
  if ((end - begin) * static_cast<std::size_t>(highest - std::max(lowest, 1) + 1) >
      REENCODE_EDITS) {
    return reencode_recoloring(base, scratch, from, to);
  }
  std::size_t n = 0;
  for (int k = std::max(lowest, 1); k <= highest; ++k) {
    // In the pass's walk order, so in stream order.
    for (std::size_t i = begin; i < end; ++i) {
      scratch.edits[n++] =
          edit_in_pass(base, k, lowest, from_pass, to_pass, base.cells_by_value[k][i]);
    }
  }
  return size_after(base, {scratch.edits.data(), n});
}

}  // namespace advice
