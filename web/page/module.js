// The editor's WebAssembly module as the page and the tests load it: the
// library's calls (web/editor_api.h) over the module's transfer area, with
// JavaScript's arrays and strings in and out. The module imports a few
// WASI calls that its C library names but the editor never makes: each
// answers ENOSYS, and proc_exit throws.

'use strict';

const ScreenEditorModule = (() => {
  const ENOSYS = 52;
  const READ_SIZE = 1003;
  const CELLS = 1000;
  const MAX_TOP = 100;

  function decodeBase64(text) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // Resolves to the calls of the module whose bytes are `bytes`.
  async function load(bytes) {
    const compiled = await WebAssembly.compile(bytes);
    const imports = {};
    for (const entry of WebAssembly.Module.imports(compiled)) {
      imports[entry.module] = imports[entry.module] || {};
      imports[entry.module][entry.name] =
        entry.name === 'proc_exit'
          ? (code) => {
              throw new Error(`the editor's module ended with status ${code}`);
            }
          : () => ENOSYS;
    }
    const instance = await WebAssembly.instantiate(compiled, imports);
    const calls = instance.exports;
    calls._initialize();
    const area = calls.editor_transfer_area();
    const areaSize = calls.editor_transfer_size();
    const memory = () => new Uint8Array(calls.memory.buffer);
    const text = (size) => new TextDecoder().decode(memory().subarray(area, area + size));

    return {
      READ_SIZE,
      CELLS,
      MAX_TOP,
      // Sets the screen from the two files' bytes (Uint8Array, whole).
      setScreen(colors, screen) {
        const colorsKept = Math.min(colors.length, READ_SIZE);
        const screenKept = Math.min(screen.length, READ_SIZE);
        memory().set(colors.subarray(0, colorsKept), area);
        memory().set(screen.subarray(0, screenKept), area + READ_SIZE);
        calls.editor_set_screen(area, colorsKept, colors.length, area + READ_SIZE, screenKept,
                                screen.length);
      },
      // Sets the blank codes, as --blank takes them; false for a bad list.
      setBlank(list) {
        const bytes = new TextEncoder().encode(list);
        if (bytes.length > 4096) return false;
        memory().set(bytes, area);
        return calls.editor_set_blank(area, bytes.length) === 1;
      },
      // The advice as screen-advisor --json gives it, parsed, or null.
      advise(top, planSteps = 0, optimize = false) {
        const size = calls.editor_advise(top, planSteps, optimize ? 1 : 0, area, areaSize);
        return size === 0 ? null : JSON.parse(text(size));
      },
      // The JSON text itself, for a comparison byte for byte.
      adviceText(top, planSteps = 0, optimize = false) {
        const size = calls.editor_advise(top, planSteps, optimize ? 1 : 0, area, areaSize);
        return size === 0 ? null : text(size);
      },
      // The colour plane the last advice is about, 1000 bytes.
      advisedColors() {
        calls.editor_advised_colors(area);
        return memory().slice(area, area + CELLS);
      },
      // The planes as the encoder loads them, and the blank cells.
      loadedPlanes() {
        calls.editor_loaded_planes(area, area + CELLS, area + 2 * CELLS);
        const all = memory();
        return {
          colors: all.slice(area, area + CELLS),
          characters: all.slice(area + CELLS, area + 2 * CELLS),
          blank: Array.from(all.subarray(area + 2 * CELLS, area + 3 * CELLS), (b) => b === 1),
        };
      },
      // For cell `cell`: the size of rle3 for each colour 0 to 15, and
      // whether each keeps the look.
      cellWhatIfs(cell) {
        const sizesAt = area;
        const keepsAt = area + 64;
        if (calls.editor_cell_what_ifs(cell, sizesAt, keepsAt) !== 1) return null;
        const sizes = Array.from(new Uint32Array(calls.memory.buffer, sizesAt, 16));
        const keeps = Array.from(memory().subarray(keepsAt, keepsAt + 16), (k) => k === 1);
        return { sizes, keeps };
      },
      // "bits" and "rle3", byte for byte as screen-encoder writes them.
      bits() {
        const size = calls.editor_encode_bits(area, areaSize);
        return memory().slice(area, area + size);
      },
      rle3() {
        const size = calls.editor_encode_rle3(area, areaSize);
        return memory().slice(area, area + size);
      },
      // The cost map as screen-advisor --svg draws it.
      svg() {
        return text(calls.editor_svg(area, areaSize));
      },
    };
  }

  return { load, decodeBase64 };
})();

if (typeof module !== 'undefined') module.exports = ScreenEditorModule;
