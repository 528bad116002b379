// Benchmarks of the encoder's stages and of the whole pipeline in memory.
//
// Each runs on four screens: the sample of examples/, a random one (colours
// 0 to 15, printable text), the worst case, where every colour cell is 5,
// the colour no pass takes, so every pass meets all 1000 cells and the bit
// stream is one run of fifteen thousand '0's, and planes of 0xFF but cell 0,
// where the walk steps over 999 cells between two stops.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <span>
#include <string>

#include "pipeline.h"
#include "runcode.h"
#include "scan.h"

namespace {

enum class screen_kind { sample, random, worst, sentinels };

struct screen {
  std::array<std::uint8_t, scan::CELL_COUNT> colors{};
  std::array<std::uint8_t, scan::CELL_COUNT> chars{};
  std::size_t color_size = 0;
  std::size_t char_size = 0;
  bool loaded = true;

  std::span<const std::uint8_t> color_plane() const { return {colors.data(), color_size}; }
  std::span<const std::uint8_t> char_plane() const { return {chars.data(), char_size}; }
};

// Reads at most CELL_COUNT bytes, as the program does; false if the file
// cannot be opened.
bool read_plane(const std::string& path, std::array<std::uint8_t, scan::CELL_COUNT>& bytes,
                std::size_t& size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  size = static_cast<std::size_t>(in.gcount());
  return true;
}

screen make_screen(screen_kind kind) {
  screen s;
  switch (kind) {
    case screen_kind::sample: {
      const std::string dir = SCREEN_BENCH_SAMPLE_DIR;
      s.loaded = read_plane(dir + "/colors.bin", s.colors, s.color_size) &&
                 read_plane(dir + "/screen.bin", s.chars, s.char_size);
      break;
    }
    case screen_kind::random: {
      // mt19937's output is fixed by the standard, unlike the distributions',
      // so the screen is the same with every standard library.
      std::mt19937 rng(20240601u);
      for (auto& c : s.colors) {
        c = static_cast<std::uint8_t>(rng() % 16);
      }
      for (auto& c : s.chars) {
        c = static_cast<std::uint8_t>(32 + rng() % 95);
      }
      s.color_size = s.char_size = scan::CELL_COUNT;
      break;
    }
    case screen_kind::worst:
      s.colors.fill(5);
      s.chars.fill(1);
      s.color_size = s.char_size = scan::CELL_COUNT;
      break;
    case screen_kind::sentinels:
      s.colors.fill(scan::SENTINEL_BYTE);
      s.chars.fill(scan::SENTINEL_BYTE);
      s.colors[0] = 5;
      s.chars[0] = 1;
      s.color_size = s.char_size = scan::CELL_COUNT;
      break;
  }
  return s;
}

// Built once per process and then only read.
const screen& get_screen(screen_kind kind) {
  static const std::array<screen, 4> screens = {
      make_screen(screen_kind::sample), make_screen(screen_kind::random),
      make_screen(screen_kind::worst), make_screen(screen_kind::sentinels)};
  return screens[static_cast<std::size_t>(kind)];
}

// Large: kept out of the benchmark functions' frames.
scan::cell_buffer cells;
scan::bit_stream bits;
std::array<char, pipeline::RLE3_CAPACITY> rle3;
pipeline::encoded_screen encoded;

// The screen of `kind`, or null, with the benchmark marked as skipped, when
// the sample cannot be read.
const screen* usable_screen(benchmark::State& state, screen_kind kind) {
  const screen& s = get_screen(kind);
  if (!s.loaded) {
    state.SkipWithError("cannot read the sample screen from " SCREEN_BENCH_SAMPLE_DIR);
    return nullptr;
  }
  return &s;
}

// The cell buffer as the program has it after loading the colour plane.
scan::cell_buffer loaded_cells(const screen& s) {
  scan::cell_buffer fresh{};
  scan::fill_sentinels(fresh);
  scan::load_plane(fresh, s.colors.data(), s.color_size);
  return fresh;
}

// The 14 colour passes and the character pass; each iteration starts from a
// freshly loaded buffer, as the passes empty the cells they mark.
void scan_plane(benchmark::State& state, screen_kind kind) {
  const screen* usable = usable_screen(state, kind);
  if (usable == nullptr) {
    return;
  }
  const screen& s = *usable;
  const scan::cell_buffer fresh = loaded_cells(s);
  for (auto _ : state) {
    cells = fresh;
    bits.size = 0;
    scan::run_color_passes(cells, bits);
    scan::load_plane(cells, s.chars.data(), s.char_size);
    scan::run_character_pass(cells, bits);
    benchmark::DoNotOptimize(bits.size);
    benchmark::ClobberMemory();
  }
  state.counters["bits"] = static_cast<double>(bits.size);
}

// The run coder on the screen's bit stream, made once beforehand.
void encode_runs(benchmark::State& state, screen_kind kind) {
  const screen* usable = usable_screen(state, kind);
  if (usable == nullptr) {
    return;
  }
  const screen& s = *usable;
  pipeline::encode_screen(s.color_plane(), s.char_plane(), encoded);
  const std::span<const char> stream = encoded.bit_bytes();

  std::size_t size = 0;
  for (auto _ : state) {
    size = runcode::encode_runs(stream, rle3);
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
  state.counters["rle3"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}

// The whole pipeline in memory, as the program runs it.
void encode_screen(benchmark::State& state, screen_kind kind) {
  const screen* usable = usable_screen(state, kind);
  if (usable == nullptr) {
    return;
  }
  const screen& s = *usable;
  for (auto _ : state) {
    pipeline::encode_screen(s.color_plane(), s.char_plane(), encoded);
    benchmark::DoNotOptimize(encoded.rle3_size);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(scan_plane, sample, screen_kind::sample);
BENCHMARK_CAPTURE(scan_plane, random, screen_kind::random);
BENCHMARK_CAPTURE(scan_plane, worst, screen_kind::worst);
BENCHMARK_CAPTURE(scan_plane, sentinels, screen_kind::sentinels);
BENCHMARK_CAPTURE(encode_runs, sample, screen_kind::sample);
BENCHMARK_CAPTURE(encode_runs, random, screen_kind::random);
BENCHMARK_CAPTURE(encode_runs, worst, screen_kind::worst);
BENCHMARK_CAPTURE(encode_runs, sentinels, screen_kind::sentinels);
BENCHMARK_CAPTURE(encode_screen, sample, screen_kind::sample);
BENCHMARK_CAPTURE(encode_screen, random, screen_kind::random);
BENCHMARK_CAPTURE(encode_screen, worst, screen_kind::worst);
BENCHMARK_CAPTURE(encode_screen, sentinels, screen_kind::sentinels);

}  // namespace
