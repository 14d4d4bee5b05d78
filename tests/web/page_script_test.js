// The page's script without a browser: its decisions on a table of cases.
// The script and its contract are taken from a page album-web wrote; the
// document around them is a small stand-in holding each case's pages, and
// the audio elements only note what is asked of them.
//
//   node page_script_test.js ALBUM_WEB WEB_ALBUM_TOOL WORK_FOLDER
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { execFileSync } = require('child_process');

const [albumWeb, tool, work] = process.argv.slice(2);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const album = path.join(work, 'album');
execFileSync(tool, ['make', album]);
const html = path.join(work, 'album.html');
execFileSync(albumWeb, ['--quiet', album, html]);
const page = fs.readFileSync(html, 'utf8');
const contractText = /<script type="application\/json" id="contract">([^<]*)<\/script>/.exec(page)[1];
const contract = JSON.parse(contractText);
const script = /<script>([\s\S]*?)<\/script>/.exec(page)[1];
const ID = contract.id, DATA = contract.data;

// --- the stand-in document ---
class Node {
    constructor(doc, tag, id) {
        this.doc = doc;
        this.tagName = tag.toUpperCase();
        this.id = id || '';
        this.attributes = {};
        this.listeners = {};
        this.style = {};
        this.children = [];
        this.parentNode = null;
        this.hidden = false;
        this.textContent = '';
        this.className = '';
        const classes = new Set();
        this.classList = {
            contains: (c) => classes.has(c),
            toggle: (c, on) => { if (on) classes.add(c); else classes.delete(c); },
        };
        if (id) doc.byId[id] = this;
    }
    add(child) { child.parentNode = this; this.children.push(child); return child; }
    getAttribute(name) { return name in this.attributes ? this.attributes[name] : null; }
    setAttribute(name, value) { this.attributes[name] = String(value); }
    removeAttribute(name) { delete this.attributes[name]; }
    set src(value) { this.attributes.src = String(value); }
    get src() { return this.attributes.src || ''; }
    addEventListener(type, f, options) { listen(this.listeners, type, f, options); }
    querySelector(selector) {
        const cls = selector.slice(1);
        for (const c of this.children) if (c.className === cls) return c;
        return null;
    }
    focus() { this.doc.activeElement = this; }
    get offsetWidth() { return 530; }
    get offsetHeight() { return 402; }
}

class Audio extends Node {
    constructor(doc, id) {
        super(doc, 'audio', id);
        this.paused = true;
        this.currentTime = 0;
        this.plays = 0;
        this.loads = 0;
    }
    play() {
        ++this.plays;
        if (this.doc.env.blockPlay) {
            return Promise.reject({ name: 'NotAllowedError' });
        }
        if (this.doc.env.pending) {
            // The start comes later; a pause before it ends it.
            return new Promise((resolve, reject) => {
                this.pendingPlay = { resolve, reject };
            });
        }
        assert.ok(this.getAttribute('src').startsWith('data:audio/mp4'), this.id + ' has its medium');
        this.paused = false;
        return Promise.resolve();
    }
    pause() {
        this.paused = true;
        if (this.pendingPlay) {
            this.pendingPlay.reject({ name: 'AbortError' });
            this.pendingPlay = null;
        }
    }
    load() { ++this.loads; this.paused = true; this.currentTime = 0; }
}

function listen(listeners, type, f, options) {
    const capture = options === true || !!(options && options.capture);
    (listeners[type] = listeners[type] || []).push({ f, capture });
}

// As a browser dispatches: down from the document to the target for the
// listeners that capture, then back up; stopped where a listener stops it.
function dispatch(doc, target, type, props) {
    let stopped = false, stoppedHere = false;
    const event = Object.assign({
        type, target,
        timeStamp: doc.now(),
        defaultPrevented: false,
        preventDefault() { this.defaultPrevented = true; },
        stopPropagation() { stopped = true; },
        stopImmediatePropagation() { stopped = stoppedHere = true; },
        altKey: false, ctrlKey: false, metaKey: false, shiftKey: false,
    }, props || {});
    const path = [];
    for (let n = target; n; n = n.parentNode) path.push(n);
    if (target !== doc) path.push(doc);
    const run = (n, capture) => {
        for (const l of n.listeners[type] || []) {
            if (l.capture !== capture) continue;
            l.f(event);
            if (stoppedHere) return;
        }
    };
    for (let i = path.length - 1; i >= 0 && !stopped; --i) run(path[i], true);
    for (let i = 0; i < path.length && !stopped; ++i) run(path[i], false);
    return event;
}

// pages: [{tune, heard, sound, start, stop, wrapStop, wrapStart, seconds, picture}]
function makeWorld(pages, options) {
    const timers = [];
    let now = 0;
    const doc = {
        env: { blockPlay: !!options.blockPlay, pending: false },
        byId: {},
        listeners: {},
        readyState: 'complete',
        activeElement: null,
        getElementById(id) {
            if (id === 'contract') return { textContent: contractText };
            return this.byId[id] || null;
        },
        addEventListener(type, f, options) { listen(this.listeners, type, f, options); },
        now: () => now,
    };
    const [width, height] = options.screen || [1280, 720];
    doc.documentElement = { className: '', clientWidth: width, clientHeight: height };
    doc.body = new Node(doc, 'body');
    doc.body.setAttribute('data-' + DATA.pages, String(pages.length));
    if (options.autoplay) doc.body.setAttribute('data-' + DATA.autoplay, '1');
    const node = (tag, id, parent) => (parent || doc.body).add(new Node(doc, tag, id));
    node('div', ID.stage);
    node('div', ID.cover);
    const albumWindow = node('div', ID.album);
    albumWindow.hidden = true;
    const title = albumWindow.add(new Node(doc, 'div'));
    const label = title.add(new Node(doc, 'label', ID.autoLabel));
    const auto = label.add(new Node(doc, 'input', ID.auto));
    auto.checked = false;
    const client = albumWindow.add(new Node(doc, 'div', ID.client));
    client.add(new Node(doc, 'img', ID.book)).setAttribute('src', 'data:image/svg+xml;base64,AA');
    client.add(new Node(doc, 'img', ID.bookRight));
    const frame = client.add(new Node(doc, 'div', ID.Frame1));
    const canvas = frame.add(new Node(doc, 'canvas', ID.Image1));
    canvas.getContext = () => ({ drawImage() {} });
    frame.add(new Node(doc, 'div', ID.notice));
    for (const id of ['Command1', 'Command2', 'Command3', 'Command4'])
        client.add(new Node(doc, 'button', ID[id]));
    client.add(new Node(doc, 'div', ID.Text1));
    client.add(new Node(doc, 'span', ID.Label4));
    const media = new Set();
    pages.forEach((p, i) => {
        const s = node('section', ID.page + (i + 1));
        const set = (name, value) => { if (value) s.setAttribute('data-' + DATA[name], value); };
        set('tune', p.tune); set('heard', p.heard); set('sound', p.sound);
        set('start', p.start ? '1' : ''); set('stop', p.stop ? '1' : '');
        set('wrapStart', p.wrapStart ? '1' : ''); set('wrapStop', p.wrapStop ? '1' : '');
        set('seconds', p.seconds || '');
        if (p.picture) {
            set('picture', 'i' + i); set('fit', '0 0 10 10');
            node('img', 'i' + i).setAttribute('src', 'data:image/jpeg;base64,AAAA');
        }
        s.add(new Node(doc, 'pre')).className = 'text';
        s.children[0].textContent = 'page ' + (i + 1);
        for (const m of [p.tune, p.heard, p.sound]) if (m) media.add(m);
    });
    const audios = {};
    for (const m of media) {
        // The medium's player for a reader without script: inert text here.
        node('noscript', ID.source + m).textContent =
            '<p class="player">x <audio controls preload="none" src="data:audio/mp4;base64,' +
            m + '"></audio></p>';
        audios[m] = doc.body.add(new Audio(doc, m));
        doc.byId[m] = audios[m];
    }
    const windowListeners = {};
    const location = { hash: options.hash || '' };
    const context = {
        document: doc,
        location,
        innerWidth: 1280, innerHeight: 720, devicePixelRatio: 1,
        JSON, Math, parseFloat, parseInt, Promise, Uint8Array,
        atob: (s) => Buffer.from(s, 'base64').toString('binary'),
        Blob: class { constructor(parts) { this.parts = parts; } },
        createImageBitmap: () => Promise.resolve({ width: 10, height: 10, close() {} }),
        setTimeout(f, ms) { const t = { f, at: now + ms, id: timers.length + 1 }; timers.push(t); return t.id; },
        clearTimeout(id) { const t = timers.find((x) => x.id === id); if (t) t.f = null; },
        addEventListener(type, f) { (windowListeners[type] = windowListeners[type] || []).push(f); },
    };
    context.window = context;
    vm.createContext(context);
    vm.runInContext(script, context);
    const world = {
        doc, audios, location, auto,
        page() {
            const text = doc.byId[ID.Text1].textContent;
            return text ? parseInt(text.split(' ')[1], 10) : 0;
        },
        playing() { return Object.keys(audios).filter((m) => !audios[m].paused).sort(); },
        el(name) { return doc.byId[ID[name] || name]; },
        async settle() { for (let i = 0; i < 5; ++i) await Promise.resolve(); },
        elapse(seconds) {
            const until = now + seconds * 1000;
            for (const a of Object.values(audios)) if (!a.paused) a.currentTime += seconds;
            for (;;) {
                const due = timers.filter((t) => t.f && t.at <= until).sort((a, b) => a.at - b.at)[0];
                if (!due) break;
                now = due.at;
                const f = due.f;
                due.f = null;
                f();
            }
            now = until;
        },
        fireWindow(type) { for (const f of windowListeners[type] || []) f({ type }); },
    };
    return world;
}

// --- the steps a case is made of ---
const fingerAt = [200, 400];
// A finger down at that point of the screen on the target and lifted; the
// touchend kept to see whether it was cancelled.
function touch(w, target, [clientX, clientY]) {
    const at = { clientX, clientY };
    dispatch(w.doc, target, 'pointerdown', Object.assign({ pointerType: 'touch' }, at));
    dispatch(w.doc, target, 'touchstart', { touches: [at], changedTouches: [at] });
    dispatch(w.doc, target, 'pointerup', Object.assign({ pointerType: 'touch' }, at));
    w.touchEnd = dispatch(w.doc, target, 'touchend', { touches: [], changedTouches: [at] });
}

const steps = {
    open: (w) => dispatch(w.doc, w.el('cover'), 'dblclick'),
    next: (w) => dispatch(w.doc, w.el('Label4'), 'click'),
    click: (w, name) => dispatch(w.doc, w.el(name), 'click'),
    key: (w, key, on, mods) => dispatch(w.doc, w.el(on || 'Text1'), 'keydown', Object.assign({ key }, mods || {})),
    hash: (w, n) => { w.location.hash = '#' + n; w.fireWindow('hashchange'); },
    time: (w, seconds) => w.elapse(seconds),
    gesture: (w) => dispatch(w.doc, w.doc, 'pointerdown'),
    block: (w, on) => { w.doc.env.blockPlay = on; },
    pending: (w, on) => { w.doc.env.pending = on; },
    // A finger on the cover, lifted. A browser that makes the touch's mouse
    // events and click all the same sends them to the control now under it.
    tapCover: (w, clickOn) => {
        touch(w, w.el('cover'), fingerAt);
        if (clickOn) steps.mouse(w, clickOn);
    },
    // The mouse events of a press; one not cancelled moves the focus there.
    mouse: (w, name) => {
        const target = w.el(name);
        if (!dispatch(w.doc, target, 'mousedown').defaultPrevented) target.focus();
        dispatch(w.doc, target, 'mouseup');
        dispatch(w.doc, target, 'click');
    },
    // A tap of a control, where the cover was tapped or that far off it; its
    // mouse events come all the same.
    press: (w, name, off) => {
        const [dx, dy] = off || [0, 0];
        touch(w, w.el(name), [fingerAt[0] + dx, fingerAt[1] + dy]);
        steps.mouse(w, name);
    },
    screen: (w, width, height) => {
        Object.assign(w.doc.documentElement, { clientWidth: width, clientHeight: height });
        w.fireWindow('resize');
    },
    toggleAuto: (w) => { w.auto.checked = !w.auto.checked; dispatch(w.doc, w.auto, 'change'); },
    swipe: (w, from, to, on) => {
        const target = w.el(on || 'Text1');
        dispatch(w.doc, target, 'touchstart', { touches: [{}], changedTouches: [{ clientX: from[0], clientY: from[1] }] });
        dispatch(w.doc, target, 'touchend', { touches: [], changedTouches: [{ clientX: to[0], clientY: to[1] }] });
    },
    expect: (w, want) => {
        if ('page' in want) assert.strictEqual(w.page(), want.page, 'page shown');
        if ('playing' in want) assert.deepStrictEqual(w.playing(), want.playing, 'what plays');
        for (const [m, t] of Object.entries(want.at || {}))
            assert.strictEqual(w.audios[m].currentTime, t, m + "'s time");
        for (const [m, n] of Object.entries(want.loads || {}))
            assert.strictEqual(w.audios[m].loads, n, m + ' closed this many times');
        for (const [m, n] of Object.entries(want.plays || {}))
            assert.strictEqual(w.audios[m].plays, n, m + ' started this many times');
        for (const m of want.closed || [])
            assert.strictEqual(w.audios[m].getAttribute('src'), null, m + ' holds no medium');
        if ('timer' in want) assert.strictEqual(w.page(), want.timer);
        if ('focus' in want) assert.strictEqual(w.doc.activeElement, w.el(want.focus), 'focus on ' + want.focus);
        if ('tapCancelled' in want) assert.strictEqual(w.touchEnd.defaultPrevented, want.tapCancelled, 'the touch end cancelled');
        if ('stacked' in want)
            assert.strictEqual(w.el('album').classList.contains(contract['class'].stacked), want.stacked, 'leaves stacked');
        if (want.lowerLeafArt) {
            assert.ok(w.el('book').getAttribute('src'));
            assert.strictEqual(w.el('bookRight').getAttribute('src'), w.el('book').getAttribute('src'),
                               "the lower leaf shows the book's artwork");
        }
    },
};

// Three pages: a tune from page 1 carried onto 2 and 3 (the last).
const carried = [
    { tune: 't0', heard: 't0', start: true, sound: 's0', seconds: '2', wrapStop: true, wrapStart: true },
    { heard: 't0', sound: 's1' },
    { heard: 't0' },
];
// Page 2 starts a tune of its own, carried onto page 3.
const twoTunes = [
    { tune: 't0', heard: 't0', start: true, wrapStop: true, wrapStart: true },
    { tune: 't1', heard: 't1', start: true, stop: true },
    { heard: 't1' },
    { stop: true },
];

const cases = [
    { name: 'the album opens on page 1 with its tune', pages: carried,
      steps: [['open'], ['expect', { page: 1, playing: ['t0'], at: { t0: 0 } }]] },
    { name: 'the tune carries on through 次', pages: carried,
      steps: [['open'], ['time', 1], ['next'], ['time', 1], ['expect', { page: 2, playing: ['t0'], at: { t0: 2 }, plays: { t0: 1 } }]] },
    { name: 'the wrap stops the carried tune and starts page 1 from its beginning', pages: carried,
      steps: [['open'], ['next'], ['next'], ['time', 3], ['expect', { page: 3, at: { t0: 3 } }],
              ['next'], ['expect', { page: 1, playing: ['t0'], at: { t0: 0 }, loads: { t0: 1 }, plays: { t0: 2 } }]] },
    { name: 'the wrap closes another tune and starts page 1 again', pages: twoTunes.slice(0, 3),
      steps: [['open'], ['next'], ['next'], ['time', 2], ['next'],
              ['expect', { page: 1, playing: ['t0'], at: { t0: 0 }, closed: ['t1'] }]] },
    { name: 'the wrap to a page 1 without a tune stops the tune and starts none',
      pages: [{ wrapStop: true }, { tune: 't1', heard: 't1', start: true }, { heard: 't1' }],
      steps: [['open'], ['next'], ['next'], ['expect', { page: 3, playing: ['t1'] }],
              ['next'], ['expect', { page: 1, playing: [], closed: ['t1'] }]] },
    { name: '停止 then 再生 plays on from where it stopped', pages: carried,
      steps: [['open'], ['time', 2], ['click', 'Command2'], ['expect', { playing: [] }], ['time', 1],
              ['click', 'Command1'], ['expect', { playing: ['t0'], at: { t0: 2 }, loads: { t0: 0 } }]] },
    { name: 'a page that stops the tune closes it; 再生 there opens its own', pages: twoTunes,
      steps: [['open'], ['next'], ['next'], ['next'], ['expect', { page: 4, playing: [], closed: ['t0', 't1'] }],
              ['click', 'Command1'], ['expect', { playing: [] }]] },
    { name: 'an address to another page plays the tune heard there, not the tune of the page left', pages: twoTunes,
      steps: [['open'], ['time', 2], ['hash', 3], ['expect', { page: 3, playing: ['t1'], at: { t1: 0 }, closed: ['t0'] }]] },
    { name: 'an address to a page hearing the same tune lets it play on', pages: carried,
      steps: [['open'], ['time', 2], ['hash', 3], ['expect', { page: 3, playing: ['t0'], at: { t0: 2 }, plays: { t0: 1 } }]] },
    { name: 'an address to a page hearing nothing stops the tune', pages: twoTunes,
      steps: [['open'], ['hash', 4], ['expect', { page: 4, playing: [], closed: ['t0'] }]] },
    { name: 'opened at an address, the page plays the tune heard there', pages: twoTunes, hash: '#3',
      steps: [['expect', { page: 3, playing: ['t1'] }]] },
    { name: 'the WAV row stops when the page turns', pages: carried,
      steps: [['open'], ['click', 'Command3'], ['expect', { playing: ['s0', 't0'] }], ['next'],
              ['expect', { page: 2, playing: ['t0'], closed: ['s0'] }]] },
    { name: 'the WAV row stops when an address turns the page', pages: carried,
      steps: [['open'], ['click', 'Command3'], ['hash', 2], ['expect', { page: 2, playing: ['t0'], closed: ['s0'] }]] },
    { name: 'Space on a button does its job and does not turn the page', pages: carried,
      steps: [['open'], ['key', ' ', 'Command3'], ['click', 'Command3'], ['expect', { page: 1, playing: ['s0', 't0'] }],
              ['key', ' ', 'Command2'], ['click', 'Command2'], ['expect', { page: 1, playing: ['s0'] }]] },
    { name: 'Space on the 自動再生 switch switches it and does not turn the page', pages: carried,
      steps: [['open'], ['key', ' ', 'auto'], ['toggleAuto'], ['expect', { page: 1 }], ['time', 2.1], ['expect', { page: 2 }]] },
    { name: 'Space, Right and Page Down turn the page', pages: carried,
      steps: [['open'], ['key', ' '], ['expect', { page: 2 }], ['key', 'ArrowRight'], ['expect', { page: 3 }],
              ['key', 'PageDown'], ['expect', { page: 1 }]] },
    { name: 'Enter on 次 turns the page once', pages: carried,
      steps: [['open'], ['key', 'Enter', 'Label4'], ['expect', { page: 2 }]] },
    { name: 'Ctrl, Alt or Meta with Page Down or Right never turns the page', pages: carried,
      steps: [['open'],
              ...['ctrlKey', 'altKey', 'metaKey'].flatMap((mod) => [
                  ['key', 'PageDown', 'Text1', { [mod]: true }], ['expect', { page: 1 }],
                  ['key', 'ArrowRight', 'Text1', { [mod]: true }], ['expect', { page: 1 }],
                  ['key', 'Enter', 'Label4', { [mod]: true }], ['expect', { page: 1 }]])] },
    { name: 'a swipe to the left turns the page', pages: carried,
      steps: [['open'], ['swipe', [400, 300], [200, 310]], ['expect', { page: 2 }]] },
    { name: 'a mostly vertical swipe with a little leftward motion does not', pages: carried,
      steps: [['open'], ['swipe', [300, 200], [250, 400]], ['expect', { page: 1 }],
              ['swipe', [300, 200], [240, 260]], ['expect', { page: 1 }]] },
    { name: 'a swipe to the right or a short one does not', pages: carried,
      steps: [['open'], ['swipe', [200, 300], [400, 300]], ['expect', { page: 1 }],
              ['swipe', [300, 300], [270, 300]], ['expect', { page: 1 }]] },
    { name: 'a touch that begins on a button or 次 is theirs, never a swipe', pages: carried,
      steps: [['open'], ...['Command3', 'Label4', 'auto'].flatMap((on) => [
                  ['swipe', [400, 300], [200, 300], on], ['expect', { page: 1 }]])] },
    { name: '自動再生 turns the page after its time with its sound, and stops when switched off', pages: carried,
      autoplay: true,
      steps: [['open'], ['expect', { page: 1, playing: ['s0', 't0'] }], ['time', 1.9], ['expect', { page: 1 }],
              ['time', 0.2], ['expect', { page: 2, playing: ['s1', 't0'], closed: ['s0'] }],
              ['toggleAuto'], ['time', 60], ['expect', { page: 2 }]] },
    { name: '自動再生 switched on waits the page time (the export\'s when the page names none)', pages: carried,
      steps: [['open'], ['next'], ['toggleAuto'], ['time', Number(contract.time.pageSeconds) - 0.1], ['expect', { page: 2 }],
              ['time', 0.2], ['expect', { page: 3 }]] },
    { name: 'a tune the browser held back starts at the next gesture', pages: carried, blockPlay: true,
      steps: [['open'], ['expect', { playing: [] }], ['block', false], ['gesture'], ['expect', { playing: ['t0'] }]] },
    { name: 'a held-back tune stopped with 停止 is not started by the next gesture', pages: carried, blockPlay: true,
      steps: [['open'], ['block', false], ['click', 'Command2'], ['gesture'], ['expect', { playing: [] }]] },
    { name: 'a held-back sound stopped with 停止 is not started by the next gesture', pages: carried,
      steps: [['open'], ['block', true], ['click', 'Command3'], ['block', false], ['click', 'Command4'],
              ['gesture'], ['expect', { playing: ['t0'] }]] },
    { name: 'a held-back tune closed by a turn is not started by the next gesture', pages: twoTunes, blockPlay: true,
      steps: [['open'], ['block', false], ['hash', 4], ['gesture'], ['expect', { playing: [] }]] },
    { name: 'a start cut short by 停止 is not taken for one held back', pages: carried,
      steps: [['pending', true], ['open'], ['click', 'Command2'], ['pending', false], ['gesture'],
              ['expect', { playing: [], plays: { t0: 1 } }]] },
    ...['Command2', 'Command3', 'Label4'].map((on) => (
        { name: 'the tap that opens the album does nothing else, though its click comes on ' + on, pages: carried,
          steps: [['tapCover', on], ['expect', { page: 1, playing: ['t0'], focus: 'Command1', tapCancelled: true }]] })),
    { name: 'after the opening tap, the next tap on a control is the control\'s', pages: carried,
      steps: [['tapCover'], ['time', 1], ['press', 'Command2'], ['expect', { playing: [], focus: 'Command2' }]] },
    { name: 'after the opening tap, a key on a control is the control\'s', pages: carried,
      steps: [['tapCover'], ['key', ' ', 'Command2'], ['click', 'Command2'], ['expect', { page: 1, playing: [] }]] },
    { name: 'after the opening tap\'s click, the next tap is the control\'s', pages: carried,
      steps: [['tapCover', 'Label4'], ['expect', { page: 1 }], ['time', 1], ['press', 'Label4'], ['expect', { page: 2 }]] },
    // The cover asks for a double click: a finger down again at once, near
    // the same spot, is still the opening, whatever stands there now.
    ...[['on the spot, 0.12 s on', 0.12, [0, 0], 'Command2', null],
        ['20 px off, 0.2 s on, after the first tap\'s own click', 0.2, [20, -20], 'Command2', 'Command2'],
        ['on 次', 0.12, [-10, 15], 'Label4', null]].map(([how, after, off, on, firstClick]) => (
        { name: 'a double tap opens the album and does nothing else: the second ' + how, pages: carried,
          steps: [['tapCover', firstClick], ['time', after], ['press', on, off],
                  ['expect', { page: 1, playing: ['t0'], focus: 'Command1', tapCancelled: true }],
                  ['time', 1], ['press', on, off], ['expect', { focus: on, tapCancelled: false }]] })),
    ...[['later', [['tapCover'], ['time', 0.7], ['press', 'Command2']]],
        ['elsewhere', [['tapCover'], ['time', 0.12], ['press', 'Command2', [0, 120]]]],
        ['after a double click', [['open'], ['press', 'Command2']]],
        ['after Enter', [['key', 'Enter', 'cover'], ['press', 'Command2']]],
        ['after an address', [['press', 'Command2']], '#1']].map(([how, opening, hash]) => (
        { name: 'a tap ' + how + ' is the control\'s', pages: carried, hash,
          steps: [...opening, ['expect', { page: 1, playing: [], focus: 'Command2', tapCancelled: false }]] })),
    { name: 'a screen narrower than tall stacks the leaves, the lower one with the book\'s artwork', pages: carried,
      screen: [390, 844],
      steps: [['open'], ['expect', { stacked: true, lowerLeafArt: true }]] },
    { name: 'a screen turned upright after opening stacks the leaves, the lower one with the artwork', pages: carried,
      steps: [['open'], ['expect', { stacked: false }], ['screen', 390, 844], ['expect', { stacked: true, lowerLeafArt: true }],
              ['screen', 844, 390], ['expect', { stacked: false }], ['screen', 375, 667],
              ['expect', { stacked: true, lowerLeafArt: true }]] },
];

(async () => {
    let failed = 0;
    for (const c of cases) {
        try {
            const w = makeWorld(c.pages, c);
            await w.settle();
            for (const [name, ...args] of c.steps) {
                steps[name](w, ...args);
                await w.settle();
            }
            console.log("ok   " + c.name);
        } catch (e) {
            ++failed;
            console.log('FAIL ' + c.name + '\n     ' + (e && e.message));
        }
    }
    console.log(`${cases.length - failed} of ${cases.length} cases pass`);
    process.exit(failed ? 1 : 0);
})();
