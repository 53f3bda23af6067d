// The page's worker: each job in a fresh instance of the checker or the
// writer, its input mounted as it stands (read in slices, never whole), its
// output files and printed text handed back.
'use strict';

// The instance's files: what it reads under /in, what it writes under /out.
const kIn = '/in', kOut = '/out';
// Progress is posted at most this often, in seconds.
const kProgressEvery = 0.1;

// Bytes of a dropped file read at once: a slice.
const kSlice = 16 << 20;
// Helpers that read slices beside the work, and how many slices they read
// ahead of it.
const kReaders = 3, kAhead = 6;
// The most the edge pass asks for at once (its chunk).
const kChunk = 1 << 20;

// A helper's whole program: reads the slices asked for, hands each back.
function readerMain() {
    const reader = new FileReaderSync();
    self.onmessage = (e) => {
        const { blob, generation, index, from, to } = e.data;
        try {
            const bytes = reader.readAsArrayBuffer(blob.slice(from, to));
            self.postMessage({ generation, index, bytes }, [bytes]);
        } catch (error) {
            self.postMessage({ generation, index, bytes: null });
        }
    };
}
let readers = null;
function startReaders() {
    if (readers !== null) return readers;
    readers = [];
    if (typeof Worker === 'undefined') return readers;  // no workers in workers: every read in turn
    try {
        const url = URL.createObjectURL(new Blob(['(' + readerMain.toString() + ')()'], { type: 'text/javascript' }));
        for (let k = 0; k < kReaders; ++k) readers.push(new Worker(url));
    } catch (e) {
        readers = [];
    }
    return readers;
}

// One file's slices: those in hand, those asked of the helpers, and the
// reads of the module served from them.
function sliceReader(blob, stats) {
    const have = new Map(), asked = new Set();
    const sync = new FileReaderSync();
    let helpers = startReaders();
    let generation = 0, next = 0, waiting = null;
    const count = Math.ceil(blob.size / kSlice);
    const range = (index) => [index * kSlice, Math.min(blob.size, (index + 1) * kSlice)];
    const readNow = (index) => {
        const started = performance.now();
        const [from, to] = range(index);
        have.set(index, new Uint8Array(sync.readAsArrayBuffer(blob.slice(from, to))));
        stats.reading += performance.now() - started;
        stats.fetched += to - from;
    };
    const arrived = (e) => {
        const m = e.data;
        if (m.generation !== generation) return;
        asked.delete(m.index);
        if (!have.has(m.index)) {
            if (m.bytes) {
                have.set(m.index, new Uint8Array(m.bytes));
                stats.fetched += m.bytes.byteLength;
            } else {
                readNow(m.index);
            }
        }
        if (waiting && waiting.every((i) => have.has(i))) {
            const wake = waiting.wake;
            stats.reading += performance.now() - waiting.since;
            waiting = null;
            wake();
        }
    };
    // A helper that fails: every slice from here on read in turn.
    const lost = () => {
        helpers = [];
        asked.clear();
        if (!waiting) return;
        const wake = waiting.wake;
        for (const i of waiting) if (!have.has(i)) readNow(i);
        waiting = null;
        wake();
    };
    // Slices from `first` on asked for, kAhead of them; those behind dropped.
    const askFrom = (first) => {
        for (const i of have.keys()) if (i + 1 < first) have.delete(i);
        for (let i = first; i < Math.min(count, first + kAhead); ++i) {
            if (have.has(i) || asked.has(i)) continue;
            const [from, to] = range(i);
            const helper = helpers[i % helpers.length];
            helper.onmessage = arrived;
            helper.onerror = lost;
            helper.postMessage({ blob, generation, index: i, from, to });
            asked.add(i);
        }
    };
    return {
        read(buffer, offset, length, position) {
            if (position >= blob.size) return 0;
            const index = Math.floor(position / kSlice);
            if (!have.has(index)) {
                // Read in turn (no helper had it): only the slices near it are kept.
                for (const i of have.keys()) if (i + 1 < index || i > index + kAhead) have.delete(i);
                readNow(index);
            }
            const slice = have.get(index), at = position - index * kSlice;
            const n = Math.min(length, slice.length - at);
            buffer.set(slice.subarray(at, at + n), offset);
            next = position + n;
            return n;
        },
        // Calls wake once the slices of the next chunk are in hand.
        wait(wake) {
            if (!helpers.length || next >= blob.size) return wake();
            const first = Math.floor(next / kSlice);
            const last = Math.floor((Math.min(blob.size, next + kChunk) - 1) / kSlice);
            // A read far from the slices asked for starts them again there.
            if (asked.size && ![...asked].some((i) => i >= first && i <= first + kAhead)) {
                ++generation;
                asked.clear();
            }
            askFrom(first);
            const needed = [];
            for (let i = first; i <= last; ++i) if (!have.has(i)) needed.push(i);
            if (!needed.length) return wake();
            waiting = Object.assign(needed, { wake, since: performance.now() });
        },
    };
}

async function run(factory, job, post) {
    const printed = { out: [], err: [] };
    const mod = await factory({
        print: (line) => printed.out.push(line),
        printErr: (line) => printed.err.push(line),
    });
    const FS = mod.FS;
    FS.mkdir(kIn);
    FS.mkdir(kOut);
    // Read in slices where the browser holds the file, with the share read so far posted.
    FS.mount(FS.filesystems.WORKERFS, { blobs: job.files.map((f) => ({ name: f.name, data: f.blob })) }, kIn);
    const total = job.files.reduce((sum, f) => sum + f.blob.size, 0) || 1;
    let read = 0, last = 0;
    const stats = { reading: 0, fetched: 0 };
    let current = null;  // the file the module read last
    for (const f of job.files) {
        const node = FS.lookupPath(kIn + '/' + f.name).node;
        const slices = sliceReader(f.blob, stats);
        node.stream_ops = Object.assign({}, node.stream_ops, {
            read(stream, buffer, offset, length, position) {
                current = slices;
                const n = slices.read(buffer, offset, length, position);
                read += n;
                const now = performance.now() / 1000;
                if (now - last >= kProgressEvery) {
                    last = now;
                    post({ progress: read / total });
                }
                return n;
            },
        });
    }
    // Before each chunk of the edge pass: the next slices of the file it reads.
    mod.waitForInput = (wake) => (current ? current.wait(wake) : wake());
    FS.chdir(kIn);
    let code;
    const started = performance.now();
    try {
        code = mod.callMain(job.args);
        // Where it slept, main ends later: its status, and its output flushed.
        if (mod.Asyncify && mod.Asyncify.currData) {
            code = await mod.Asyncify.whenDone();
            mod._fflush(0);
        }
    } catch (e) {
        // exit() ends the run by throwing its status.
        if (e && typeof e.status === 'number') code = e.status;
        else {
            printed.err.push(String(e && e.message ? e.message : e));
            code = 2;
        }
    }
    const outputs = [];
    for (const name of FS.readdir(kOut)) {
        if (name === '.' || name === '..') continue;
        const bytes = FS.readFile(kOut + '/' + name);
        outputs.push({ name, bytes: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) });
    }
    // The time of the run, and of it the time spent reading the file, in seconds.
    const times = { run: (performance.now() - started) / 1000, reading: stats.reading / 1000, bytes: stats.fetched };
    return { code, out: printed.out.join('\n'), err: printed.err.join('\n'), outputs, times };
}

self.onmessage = async (event) => {
    const job = event.data;
    const post = (message, transfer) => self.postMessage(Object.assign({ id: job.id }, message), transfer || []);
    try {
        const factory = job.program === 'write' ? tapewren_write : tapewren_check;
        const result = await run(factory, job, post);
        post({ done: result }, result.outputs.map((o) => o.bytes));
    } catch (e) {
        // Out of memory, or anything else the instance could not survive: this job alone fails.
        post({ done: { code: 2, out: '', err: 'the page could not run this: ' + (e && e.message ? e.message : e), outputs: [] } });
    }
};
