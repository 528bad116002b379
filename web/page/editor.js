// The screen editor: shows a screen's cells and what each costs, and
// changes the screen, every figure worked out again by the library (the
// module of module.js) at each change. The planes, the palette, the font
// and the blank codes are kept in the browser's storage after each change.
// docs/screen-editor.md tells the hooks that scripts and tests rely on.

'use strict';

(() => {
  const COLUMNS = 40;
  const ROWS = 25;
  const CELLS = COLUMNS * ROWS;
  const SENTINEL = 0xff;
  const GLYPH_BYTES = 8;
  const FONT_SIZE = 256 * GLYPH_BYTES;
  // A screen's plane is 1000 bytes; a file far larger is no plane.
  const LARGEST_FILE = 65536;
  const TOP = 10;
  const HEAT_STEPS = 6;
  const STORAGE_KEY = 'screen-editor';
  // The usual palette of the 40-column machines these screens are drawn for.
  const DEFAULT_PALETTE = [
    '#000000', '#ffffff', '#880000', '#aaffee', '#cc44cc', '#00cc55', '#0000aa', '#eeee77',
    '#dd8855', '#664400', '#ff7777', '#333333', '#777777', '#aaff66', '#0088ff', '#bbbbbb',
  ];

  const root = document.querySelector('[data-editor]');
  const find = (selector) => root.querySelector(selector);
  const canvas = find('#screen-canvas');
  const paint = canvas.getContext('2d');
  const cellsGrid = find('#cells');
  const cellElements = [];

  let editor = null;  // the module's calls
  // The screen shown: the two files whole, as loaded and changed.
  const state = {
    colors: new Uint8Array(0),
    screen: new Uint8Array(0),
    palette: DEFAULT_PALETTE.slice(),
    font: null,
    blank: '',
  };
  const history = { past: [], future: [] };
  let advice = null;  // the advice on the screen shown
  let planes = null;  // the planes as the encoder loads them, and the blank cells
  let plan = null;    // a plan shown: its steps, and how many are applied
  let selected = 0;
  let tool = 'select';
  let paintColor = 1;
  let heatBounds = [];

  // -- Messages and storage ------------------------------------------------

  function say(text, isError = false) {
    const message = find('[data-message]');
    message.textContent = text;
    message.classList.toggle('error', isError);
  }

  function toBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function save() {
    try {
      localStorage.setItem(STORAGE_KEY, JSON.stringify({
        colors: toBase64(state.colors),
        screen: toBase64(state.screen),
        palette: state.palette,
        font: state.font ? toBase64(state.font) : null,
        blank: state.blank,
      }));
    } catch (error) {
      say(`cannot keep the screen in the browser's storage: ${error.message}`, true);
    }
  }

  // Takes what the storage kept; false when it keeps nothing usable.
  function restore() {
    let kept = null;
    try {
      kept = JSON.parse(localStorage.getItem(STORAGE_KEY) || 'null');
    } catch (error) {
      kept = null;
    }
    if (!kept || typeof kept.colors !== 'string' || typeof kept.screen !== 'string') return false;
    try {
      state.colors = ScreenEditorModule.decodeBase64(kept.colors);
      state.screen = ScreenEditorModule.decodeBase64(kept.screen);
      if (Array.isArray(kept.palette) && kept.palette.length === 16) state.palette = kept.palette;
      state.font = kept.font ? ScreenEditorModule.decodeBase64(kept.font) : null;
      if (state.font && state.font.length !== FONT_SIZE) state.font = null;
      state.blank = typeof kept.blank === 'string' && editor.setBlank(kept.blank) ? kept.blank : '';
    } catch (error) {
      return false;
    }
    return true;
  }

  // -- Changes, undo and redo -----------------------------------------------

  // `bytes` with byte `index` set to `value`, grown with zeros to reach it.
  function withByte(bytes, index, value) {
    const out = new Uint8Array(Math.max(bytes.length, index + 1));
    out.set(bytes);
    out[index] = value;
    return out;
  }

  // The colour file with the colour plane `plane` (1000 cells) in it: only
  // the cells that differ from the plane as loaded are written, so that
  // the bytes past the cells, and a short file's length where it can, stay.
  function withPlane(colors, plane) {
    let out = colors;
    for (let cell = 0; cell < CELLS; ++cell) {
      if (plane[cell] !== planes.colors[cell]) out = withByte(out, cell, plane[cell]);
    }
    return out;
  }

  function remember() {
    history.past.push({ colors: state.colors, screen: state.screen });
    history.future = [];
  }

  // Makes one change that undo takes back: `make` returns the new files.
  function change(make, keepPlan = false) {
    const next = make({ colors: state.colors, screen: state.screen });
    remember();
    state.colors = next.colors;
    state.screen = next.screen;
    if (!keepPlan) clearPlan();
    refresh();
  }

  function undo() {
    if (history.past.length === 0) return;
    history.future.push({ colors: state.colors, screen: state.screen });
    Object.assign(state, history.past.pop());
    clearPlan();
    refresh();
  }

  function redo() {
    if (history.future.length === 0) return;
    history.past.push({ colors: state.colors, screen: state.screen });
    Object.assign(state, history.future.pop());
    clearPlan();
    refresh();
  }

  // `plane` with one change of the advice made: a recolouring, a
  // recolouring of the blank cells, a swap or a cell change.
  function planeWith(plane, kind, from, to, cell) {
    const out = plane.slice();
    for (let c = 0; c < CELLS; ++c) {
      const v = plane[c];
      if (kind === 'cell') {
        if (c === cell) out[c] = to;
      } else if (kind === 'swap') {
        if (v === from) out[c] = to;
        if (v === to) out[c] = from;
      } else if (v === from && (kind === 'recoloring' || planes.blank[c])) {
        out[c] = to;
      }
    }
    return out;
  }

  function applyChange(kind, from, to, cell, keepPlan = false) {
    const plane = planeWith(planes.colors, kind, from, to, cell);
    const before = advice.rle3_bits;
    change((files) => ({ colors: withPlane(files.colors, plane), screen: files.screen }), keepPlan);
    const what = kind === 'cell' ? `cell ${cell} to colour ${to}`
      : kind === 'swap' ? `colours ${from} and ${to} swapped`
      : kind === 'blank_recoloring' ? `colour ${from} to ${to} in the blank cells`
      : `colour ${from} to ${to}`;
    say(`${what}: rle3 from ${before} to ${advice.rle3_bits} bits (undo takes it back)`);
  }

  // -- What the screen shows --------------------------------------------------

  function inkOf(value) {
    return state.palette[value & 15];
  }

  function heatStep(charge) {
    if (!(charge > 0) || heatBounds.length === 0) return -1;
    for (let i = 0; i < heatBounds.length; ++i) if (charge <= heatBounds[i]) return i;
    return heatBounds.length - 1;
  }

  function heatColor(step) {
    const alpha = 0.2 + (0.6 * step) / (HEAT_STEPS - 1);
    const green = Math.round(220 - (200 * step) / (HEAT_STEPS - 1));
    return `rgba(255, ${green}, 0, ${alpha.toFixed(2)})`;
  }

  function drawCell(cell, charges) {
    const x = (cell % COLUMNS) * 24;
    const y = Math.floor(cell / COLUMNS) * 24;
    const color = planes.colors[cell];
    const character = planes.characters[cell];
    paint.fillStyle = '#111111';
    paint.fillRect(x, y, 24, 24);
    if (color === SENTINEL) {
      // Stepped over by every walk: a cross.
      paint.strokeStyle = '#ff3030';
      paint.lineWidth = 2;
      paint.beginPath();
      paint.moveTo(x + 4, y + 4);
      paint.lineTo(x + 20, y + 20);
      paint.moveTo(x + 20, y + 4);
      paint.lineTo(x + 4, y + 20);
      paint.stroke();
    } else {
      const ink = inkOf(color);
      if (state.font) {
        paint.fillStyle = ink;
        for (let row = 0; row < GLYPH_BYTES; ++row) {
          const bits = state.font[character * GLYPH_BYTES + row];
          for (let column = 0; column < 8; ++column) {
            if (bits & (0x80 >> column)) paint.fillRect(x + column * 3, y + row * 3, 3, 3);
          }
        }
      } else {
        paint.fillStyle = ink;
        paint.font = '9px monospace';
        paint.textAlign = 'center';
        paint.textBaseline = 'middle';
        paint.fillText(String(character), x + 12, y + 10);
      }
      // The colour itself, which a blank cell shows no ink of.
      paint.fillStyle = ink;
      paint.fillRect(x, y + 21, 24, 3);
      if (color > 15) {
        // No colour of the palette: marked with its value.
        paint.strokeStyle = '#ffffff';
        paint.setLineDash([2, 2]);
        paint.lineWidth = 1;
        paint.strokeRect(x + 0.5, y + 0.5, 23, 23);
        paint.setLineDash([]);
        paint.fillStyle = '#ffffff';
        paint.font = '8px monospace';
        paint.textAlign = 'right';
        paint.textBaseline = 'top';
        paint.fillText(String(color), x + 23, y + 1);
      }
    }
    const step = find('#heat').checked ? heatStep(charges[cell]) : -1;
    if (step >= 0) {
      paint.fillStyle = heatColor(step);
      paint.fillRect(x, y, 24, 24);
    }
  }

  function showLegend(top) {
    const legend = find('#legend');
    legend.replaceChildren();
    const label = document.createElement('span');
    label.textContent = find('#heat').checked ? 'bits of rle3 a cell:' : 'cost map off';
    legend.append(label);
    if (!find('#heat').checked) return;
    const none = document.createElement('span');
    none.innerHTML = '<span class="key"></span>';
    none.firstChild.style.background = '#111111';
    none.append('0');
    legend.append(none);
    let low = 0;
    heatBounds.forEach((high, step) => {
      const entry = document.createElement('span');
      const key = document.createElement('span');
      key.className = 'key';
      // As the cells show it: over the screen's own background.
      key.style.background = `linear-gradient(${heatColor(step)}, ${heatColor(step)}), #111111`;
      entry.append(key, `${low.toFixed(2)} to ${high.toFixed(2)}`);
      legend.append(entry);
      low = high;
    });
    const most = document.createElement('span');
    most.textContent = `(most: ${top.toFixed(2)})`;
    legend.append(most);
  }

  function cellName(cell) {
    return `${cell} (row ${Math.floor(cell / COLUMNS)}, column ${cell % COLUMNS})`;
  }

  function colorName(value) {
    if (value === 0) return '0 (empty)';
    if (value === SENTINEL) return '255 (0xFF: stepped over by the walks)';
    if (value > 15) return `${value} (no colour of the palette; the passes take it as none)`;
    return String(value);
  }

  function showScreen() {
    const charges = advice.charges.flat();
    const top = Math.max(0, ...charges);
    heatBounds = top > 0 ? Array.from({ length: HEAT_STEPS }, (_, i) => (top * (i + 1)) / HEAT_STEPS) : [];
    for (let cell = 0; cell < CELLS; ++cell) {
      drawCell(cell, charges);
      const element = cellElements[cell];
      element.dataset.color = planes.colors[cell];
      element.dataset.char = planes.characters[cell];
      element.dataset.charge = String(charges[cell]);
      element.dataset.blank = planes.blank[cell] ? 'true' : 'false';
      element.title = `cell ${cellName(cell)}: colour ${planes.colors[cell]}, character ` +
        `${planes.characters[cell]}, ${charges[cell].toFixed(2)} bits`;
    }
    showLegend(top);
  }

  function showSize() {
    find('#size-bits').textContent = String(advice.rle3_bits);
    find('#size-bytes').textContent = String(advice.rle3_bytes);
    const notes = find('#notes');
    notes.replaceChildren(...advice.notes.map((note) => {
      const item = document.createElement('li');
      item.textContent = note;
      return item;
    }));
  }

  function showCell() {
    cellElements.forEach((element, cell) => element.classList.toggle('selected', cell === selected));
    const color = planes.colors[selected];
    find('#cell-name').textContent = cellName(selected);
    const charge = advice.charges[Math.floor(selected / COLUMNS)][selected % COLUMNS];
    find('#cell-facts').textContent = `colour ${colorName(color)}, character ` +
      `${planes.characters[selected]}${planes.blank[selected] ? ' (blank)' : ''}, charged ` +
      `${charge.toFixed(3)} bits`;
    const whatIfs = editor.cellWhatIfs(selected);
    const buttons = whatIfs.sizes.map((size, v) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.whatIf = v;
      button.dataset.rle3Bits = size;
      button.dataset.keepsLook = whatIfs.keeps[v] ? 'true' : 'false';
      button.className = v === color ? 'current' : '';
      const key = document.createElement('span');
      key.className = 'key';
      key.style.background = state.palette[v];
      const delta = size - advice.rle3_bits;
      button.append(key, `${v}: ${size}${delta === 0 ? '' : ` (${delta > 0 ? '+' : ''}${delta})`}`);
      button.title = `cell ${selected} to colour ${v}: rle3 of ${size} bits` +
        (whatIfs.keeps[v] ? ', keeps the look' : '');
      button.addEventListener('click', () => {
        if (v !== planes.colors[selected]) applyChange('cell', color, v, selected);
      });
      return button;
    });
    find('#what-ifs').replaceChildren(...buttons);
  }

  function entryButton(entry, kind, text) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.change = '';
    button.dataset.kind = kind;
    const from = kind === 'swap' ? entry.a : entry.from;
    const to = kind === 'swap' ? entry.b : entry.to;
    button.dataset.from = from;
    button.dataset.to = to;
    if (kind === 'cell') button.dataset.cell = entry.cell;
    button.dataset.rle3Bits = entry.rle3_bits;
    const saves = document.createElement('span');
    saves.className = 'saves';
    saves.textContent = `saves ${entry.saves}`;
    button.append(`${text}: ${entry.rle3_bits} bits, `, saves);
    const keeps = kind === 'blank_recoloring' ? true : entry.keeps_look;
    if (keeps !== undefined) {
      const look = document.createElement('span');
      look.className = keeps ? 'look' : 'changes-look';
      look.textContent = keeps ? ' keeps the look' : ' changes the look';
      button.append(look);
    }
    button.addEventListener('click', () => applyChange(kind, from, to, entry.cell));
    const item = document.createElement('li');
    item.append(button);
    return item;
  }

  function showLists() {
    const lists = [
      ['recoloring', advice.recolorings, (e) => `${e.from} → ${e.to} (${e.cells} cells)`],
      ['blank_recoloring', advice.blank_recolorings || [],
        (e) => `${e.from} → ${e.to} in ${e.cells} blank cells`],
      ['swap', advice.swaps, (e) => `${e.a} ⇄ ${e.b}`],
      ['cell', advice.cell_changes, (e) => `cell ${cellName(e.cell)} ${e.from} → ${e.to}`],
    ];
    for (const [kind, entries, text] of lists) {
      const list = find(`#list-${kind}`);
      list.replaceChildren(...entries.map((entry) => entryButton(entry, kind, text(entry))));
      if (entries.length === 0) {
        const none = document.createElement('li');
        none.textContent = 'none saves a bit';
        list.append(none);
      }
    }
    find('#blank-section').hidden = !advice.blank_recolorings;
  }

  function showHistory() {
    find('[data-action=undo]').disabled = history.past.length === 0;
    find('[data-action=redo]').disabled = history.future.length === 0;
  }

  // Works every figure out again for the screen shown, and keeps it.
  function refresh() {
    root.setAttribute('aria-busy', 'true');
    editor.setScreen(state.colors, state.screen);
    editor.setBlank(state.blank);
    advice = editor.advise(TOP);
    planes = editor.loadedPlanes();
    showSize();
    showScreen();
    showCell();
    showLists();
    showPlan();
    showHistory();
    save();
    root.setAttribute('aria-busy', 'false');
  }

  // -- Plan and Optimize ------------------------------------------------------

  function clearPlan() {
    plan = null;
  }

  function stepText(step) {
    const what = step.kind === 'cell' ? `cell ${cellName(step.cell)} ${step.from} → ${step.to}`
      : step.kind === 'blank_recoloring' ? `${step.from} → ${step.to} in ${step.cells} blank cells`
      : `${step.from} → ${step.to} (${step.cells} cells)`;
    return `${what}: ${step.rle3_bits} bits, saves ${step.saves}`;
  }

  function showPlan() {
    const panel = find('#plan-panel');
    panel.hidden = plan === null;
    if (plan === null) return;
    const items = plan.steps.map((step, i) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.planStep = i;
      button.textContent = (i < plan.applied ? '✓ ' : '') + stepText(step);
      button.disabled = i !== plan.applied;
      button.addEventListener('click', () => applyPlanSteps(i + 1));
      item.append(button);
      return item;
    });
    find('#plan-steps').replaceChildren(...items);
    find('[data-action=plan-all]').disabled = plan.applied === plan.steps.length;
  }

  // Applies the plan's steps up to `count`, as one change.
  function applyPlanSteps(count) {
    let plane = planes.colors;
    for (const step of plan.steps.slice(plan.applied, count)) {
      plane = planeWith(plane, step.kind, step.from, step.to, step.cell);
    }
    plan.applied = count;
    change((files) => ({ colors: withPlane(files.colors, plane), screen: files.screen }), true);
    say(`plan: ${count} of ${plan.steps.length} steps applied, rle3 now ${advice.rle3_bits} bits`);
  }

  function makePlan() {
    const steps = Number(find('[data-option=plan]').value);
    if (!Number.isInteger(steps) || steps < 1 || steps > editor.MAX_TOP) {
      say(`plan: the steps are a number from 1 to ${editor.MAX_TOP}`, true);
      return;
    }
    const planned = editor.advise(0, steps);
    plan = { steps: planned.plan, applied: 0 };
    refresh();
    say(planned.plan.length === 0 ? 'plan: no change saves a bit'
      : `plan: ${planned.plan.length} steps, from ${planned.rle3_bits_before_plan} to ` +
        `${planned.rle3_bits} bits`);
  }

  function optimize() {
    if (state.blank === '') {
      say('Optimize needs the blank codes, the characters that draw no ink (as in 32)', true);
      return;
    }
    const optimized = editor.advise(0, 0, true);
    const plane = editor.advisedColors();
    change((files) => ({ colors: withPlane(files.colors, plane), screen: files.screen }));
    const o = optimized.optimized;
    say(`optimized: from ${o.rle3_bits_before} to ${optimized.rle3_bits} bits, ` +
      `${o.cells_changed} blank cells changed; every blank cell ${o.one_value} would give ` +
      `${o.rle3_bits_one_value} bits`);
  }

  // -- Files -----------------------------------------------------------------

  function download(name, bytes, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    link.hidden = true;
    root.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    say(`downloaded ${name}`);
  }

  // Loads `file` as `kind` (colors, screen or font), or says why not and
  // leaves what is shown.
  async function load(kind, file) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      say(`cannot load ${file.name}: ${error.message}`, true);
      return;
    }
    if (kind === 'font') {
      if (bytes.length !== FONT_SIZE) {
        say(`cannot load ${file.name} as a font: a font holds ${FONT_SIZE} bytes (256 ` +
          `characters of 8 rows of 8 pixels), this file ${bytes.length}`, true);
        return;
      }
      state.font = bytes;
      refresh();
      say(`loaded the font ${file.name}`);
      return;
    }
    if (bytes.length === 0) {
      say(`cannot load ${file.name}: the file is empty`, true);
      return;
    }
    if (bytes.length > LARGEST_FILE) {
      say(`cannot load ${file.name}: it holds ${bytes.length} bytes, far more than the ` +
        `1000 of a screen's plane`, true);
      return;
    }
    change((files) => (kind === 'colors' ? { colors: bytes, screen: files.screen }
      : { colors: files.colors, screen: bytes }));
    const role = kind === 'colors' ? 'colors.bin' : 'screen.bin';
    say(`loaded ${file.name}${file.name === role ? '' : ` as ${role}`} (${bytes.length} bytes)`);
  }

  // What a dropped file is, by its name, or by its size for a font.
  function kindOf(file) {
    const name = file.name.toLowerCase();
    if (name.includes('color') || name.includes('colour')) return 'colors';
    if (name.includes('screen')) return 'screen';
    if (file.size === FONT_SIZE || name.includes('font')) return 'font';
    return null;
  }

  // -- Input -----------------------------------------------------------------

  function select(cell) {
    selected = Math.max(0, Math.min(CELLS - 1, cell));
    showCell();
  }

  // What a stroke of the tool does to `cell`; a drag of the brush is one
  // change, which undo takes back whole.
  let stroke = null;
  function strokeCell(cell, first) {
    if (tool === 'select') {
      select(cell);
      return;
    }
    if (first) {
      remember();
      clearPlan();
      stroke = { cells: new Set() };
    }
    if (!stroke || stroke.cells.has(cell)) return;
    stroke.cells.add(cell);
    if (tool === 'paint') {
      if (planes.colors[cell] !== paintColor || cell >= state.colors.length) {
        state.colors = withByte(state.colors, cell, paintColor);
      }
    } else {
      const code = Number(find('#character-code').value);
      if (!Number.isInteger(code) || code < 0 || code > 255) {
        say('the character code is a number from 0 to 255', true);
        return;
      }
      state.screen = withByte(state.screen, cell, code);
    }
    selected = cell;
    refresh();
  }

  function cellAt(event) {
    const target = event.target.closest('[data-cell]');
    return target ? Number(target.dataset.cell) : null;
  }

  function buildCells() {
    for (let cell = 0; cell < CELLS; ++cell) {
      const element = document.createElement('div');
      element.dataset.cell = cell;
      element.setAttribute('role', 'gridcell');
      cellElements.push(element);
    }
    cellsGrid.replaceChildren(...cellElements);
    cellsGrid.addEventListener('pointerdown', (event) => {
      const cell = cellAt(event);
      if (cell === null) return;
      cellsGrid.focus();
      strokeCell(cell, true);
    });
    cellsGrid.addEventListener('pointermove', (event) => {
      if (!stroke || event.buttons === 0) return;
      const under = document.elementFromPoint(event.clientX, event.clientY);
      const target = under && under.closest('[data-cell]');
      if (target) strokeCell(Number(target.dataset.cell), false);
    });
    const endStroke = () => {
      stroke = null;
    };
    window.addEventListener('pointerup', endStroke);
    window.addEventListener('pointercancel', endStroke);
    cellsGrid.addEventListener('keydown', (event) => {
      const moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -COLUMNS, ArrowDown: COLUMNS };
      if (event.key in moves) {
        event.preventDefault();
        select(selected + moves[event.key]);
      } else if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        if (tool !== 'select') {
          strokeCell(selected, true);
          stroke = null;
        }
      }
    });
  }

  function buildPaintColors() {
    const group = find('#paint-colors');
    group.replaceChildren();
    state.palette.forEach((color, v) => {
      const swatch = document.createElement('button');
      swatch.type = 'button';
      swatch.className = 'swatch';
      swatch.dataset.paint = v;
      swatch.setAttribute('role', 'radio');
      swatch.setAttribute('aria-checked', v === paintColor ? 'true' : 'false');
      swatch.setAttribute('aria-label', `colour ${v}`);
      swatch.title = `paint colour ${v}`;
      swatch.style.background = color;
      swatch.addEventListener('click', () => {
        paintColor = v;
        tool = 'paint';
        find('#tool').value = 'paint';
        buildPaintColors();
      });
      group.append(swatch);
    });
  }

  function buildPalette() {
    const palette = find('#palette');
    palette.replaceChildren(...state.palette.map((color, v) => {
      const label = document.createElement('label');
      const input = document.createElement('input');
      input.type = 'color';
      input.value = color;
      input.dataset.paletteEntry = v;
      input.addEventListener('input', () => {
        state.palette[v] = input.value;
        buildPaintColors();
        refresh();
      });
      label.append(`${v}`, input);
      return label;
    }));
  }

  function wire() {
    for (const input of root.querySelectorAll('input[type=file][data-load]')) {
      input.addEventListener('change', async () => {
        if (input.files.length > 0) await load(input.dataset.load, input.files[0]);
        input.value = '';
      });
    }
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      root.classList.add('drop-target');
    });
    document.addEventListener('dragleave', () => root.classList.remove('drop-target'));
    document.addEventListener('drop', async (event) => {
      event.preventDefault();
      root.classList.remove('drop-target');
      for (const file of event.dataTransfer.files) {
        const kind = kindOf(file);
        if (kind === null) {
          say(`cannot tell what ${file.name} is: name it colors.bin or screen.bin, or give a ` +
            `font of ${FONT_SIZE} bytes`, true);
        } else {
          await load(kind, file);
        }
      }
    });
    find('#tool').addEventListener('change', (event) => {
      tool = event.target.value;
    });
    const blank = find('[data-option=blank]');
    blank.value = state.blank;
    blank.addEventListener('change', () => {
      const text = blank.value.trim();
      if (!editor.setBlank(text)) {
        say(`blank codes: '${text}' is no list of character codes from 0 to 255 and ranges ` +
          'A-B of them, as in 32,96-127', true);
        blank.value = state.blank;
        return;
      }
      state.blank = text;
      clearPlan();
      refresh();
      say(text === '' ? 'no blank codes' : `blank codes: ${text}`);
    });
    find('#heat').addEventListener('change', () => refresh());
    find('#palette-reset').addEventListener('click', () => {
      state.palette = DEFAULT_PALETTE.slice();
      buildPalette();
      buildPaintColors();
      refresh();
    });
    const actions = {
      undo,
      redo,
      optimize,
      plan: makePlan,
      'plan-all': () => plan && applyPlanSteps(plan.steps.length),
      'download-colors': () => download('colors.bin', state.colors, 'application/octet-stream'),
      'download-screen': () => download('screen.bin', state.screen, 'application/octet-stream'),
      'download-bits': () => download('bits', editor.bits(), 'application/octet-stream'),
      'download-rle3': () => download('rle3', editor.rle3(), 'application/octet-stream'),
      'download-svg': () => download('cost-map.svg', editor.svg(), 'image/svg+xml'),
    };
    for (const button of root.querySelectorAll('[data-action]')) {
      button.addEventListener('click', () => actions[button.dataset.action]());
    }
    document.addEventListener('keydown', (event) => {
      const typing = event.target.matches('input[type=text], input[type=number]');
      if (!(event.ctrlKey || event.metaKey) || typing) return;
      if (event.key.toLowerCase() === 'z') {
        event.preventDefault();
        if (event.shiftKey) redo(); else undo();
      } else if (event.key.toLowerCase() === 'y') {
        event.preventDefault();
        redo();
      }
    });
  }

  async function start() {
    const data = (id) => ScreenEditorModule.decodeBase64(document.getElementById(id).textContent);
    try {
      editor = await ScreenEditorModule.load(data('editor-module'));
    } catch (error) {
      say(`cannot start the editor's module: ${error.message}`, true);
      return;
    }
    if (!restore()) {
      state.colors = data('sample-colors');
      state.screen = data('sample-screen');
    }
    buildCells();
    buildPaintColors();
    buildPalette();
    wire();
    refresh();
    say('');
  }

  start();
})();
