// The screen editor's interface to the library: a thin C layer over
// advice/ and pipeline/ that the page calls in the WebAssembly module, and
// that the native tests call as it is. Every figure it gives is the
// library's own: the advice is advice::advise_screen's, the encoding
// pipeline::encode_screen's, the JSON and the SVG the advisor's forms.
//
// The caller owns every buffer it passes; nothing is allocated. The one
// state is the module's working set: the screen last set, the blank codes,
// and the advice last worked out on them, with the base its what-ifs start
// from. None of it is re-entrant: one caller, one call at a time, as one
// page is.
//
// A call that writes text into `out` returns the bytes written, or 0 where
// `capacity` is less than the most it may write (advice::advice_capacity
// for the JSON and the SVG, EDITOR_MAX_BITS and EDITOR_MAX_RLE3 for the
// encoding); nothing is then written.

#ifndef SCREEN_ENCODER_WEB_EDITOR_API_H
#define SCREEN_ENCODER_WEB_EDITOR_API_H

#include <cstddef>
#include <cstdint>

#include "advice.h"
#include "runcode.h"

// Bytes kept of each input: all the encoder reads, and a few more, which
// the notes tell.
inline constexpr std::size_t EDITOR_READ_SIZE = advice::ADVICE_READ_SIZE;
inline constexpr std::size_t EDITOR_CELLS = scan::CELL_COUNT;
// The colours a cell's what-ifs give it: 0 to 15.
inline constexpr std::size_t EDITOR_COLORS = advice::ADVICE_COLOR_COUNT;
// The largest "bits" and "rle3" of any screen.
inline constexpr std::size_t EDITOR_MAX_BITS = scan::MAX_BITS;
inline constexpr std::size_t EDITOR_MAX_RLE3 = runcode::max_run_code_size(scan::MAX_BITS);
// The most entries a list of the advice holds on the page.
inline constexpr std::size_t EDITOR_MAX_TOP = 100;
// The transfer area: room for the largest of the texts the calls write.
inline constexpr std::size_t EDITOR_TRANSFER_SIZE = advice::advice_capacity(EDITOR_MAX_TOP);

extern "C" {

// Sets the screen: the first bytes of colors.bin and screen.bin (at most
// EDITOR_READ_SIZE of each are kept) and the whole size of each file. The
// advice last worked out is forgotten.
void editor_set_screen(const uint8_t* colors, size_t colors_size, size_t colors_file_size,
                       const uint8_t* screen, size_t screen_size, size_t screen_file_size);

// Sets the character codes that draw no ink, in --blank's syntax ("32" or
// "32,96-127"); empty text for none. Returns: 1, or 0 for text that is no
// such list, which leaves the codes as they were.
int editor_set_blank(const char* text, size_t size);

// Works out the advice on the screen with the blank codes: the size of
// rle3, the notes, the charges, the lists with `top` entries each (at most
// EDITOR_MAX_TOP), and, as
// screen-advisor's --plan N (`plan_steps` above 0) or --optimize
// (`optimize` not 0, which needs blank codes) ask, their changes first.
// Writes it as screen-advisor --json does. Returns: the bytes written, or
// 0 (also for --optimize without blank codes, or with a plan).
size_t editor_advise(size_t top, size_t plan_steps, int optimize, char* out, size_t capacity);

// The colour plane the last advice is about: after its plan or --optimize,
// else the screen's; EDITOR_CELLS bytes into `colors`.
// Requires: editor_advise().
void editor_advised_colors(uint8_t* colors);

// The screen as the encoder loads it: each cell's colour (0 behind a
// short colors.bin), its character (behind a short screen.bin what the
// colour passes left there) and whether it is blank (its byte of
// screen.bin one of the blank codes, as the advice judges it);
// EDITOR_CELLS bytes each, blank 0 or 1.
// Requires: editor_advise() since the screen or the blank codes were set.
void editor_loaded_planes(uint8_t* colors, uint8_t* characters, uint8_t* blank);

// The size of rle3, in bits, if cell `cell` held each colour 0 to 15, the
// rest of the screen as it is: sizes[v] for colour v (the present size for
// the colour it holds); keeps_look[v] 1 where that change keeps the look
// (the cell is blank, or keeps its colour). Returns: 1, or 0 for a cell
// out of range.
int editor_cell_what_ifs(size_t cell, uint32_t* sizes, uint8_t* keeps_look);

// "bits" and "rle3" of the screen, byte for byte as screen-encoder writes
// them.
size_t editor_encode_bits(char* out, size_t capacity);
size_t editor_encode_rle3(char* out, size_t capacity);

// The cost map of the screen as screen-advisor --svg draws it.
size_t editor_svg(char* out, size_t capacity);

// For a caller with no memory of its own in the module (the page): the
// module's transfer area, where it puts the inputs and reads what the calls
// write, and its size.
uint8_t* editor_transfer_area(void);
size_t editor_transfer_size(void);
}

#endif  // SCREEN_ENCODER_WEB_EDITOR_API_H
