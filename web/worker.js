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
// Readers that read slices beside the work, and how many slices they read
// ahead of it.
const kReaders = 3, kAhead = 6;
// Recordings from this size on have the recovery methods' tracks read
// beside the check, as a thread reads them natively, by kParts instances
// in workers of their own, each a part of the methods (two where the
// processor has cores to spare); the check reads at most kBacklog slices
// ahead of the last of them.
const kBesideFrom = 32 << 20, kBacklog = 16;
const kParts = typeof navigator !== 'undefined' && navigator.hardwareConcurrency >= 6 ? 2 : 1;

// A reader's whole program: reads the slices asked for, hands each back.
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

// One file's slices: those in hand, those asked of the readers, and the
// reads of the module served from them. `link.readers`: the readers to
// ask; `link.forward(index, bytes)`: where each slice goes once this
// instance is done with it (to the second instance), and `link.limit()`
// the last it may read ahead to; `link.fed`: this is the second instance,
// whose slices come forwarded (through `arrived`), and `link.at(index)`
// tells the first where it is.
function sliceReader(blob, stats, link) {
    const have = new Map(), asked = new Set(), forwarded = new Set();
    const sync = new FileReaderSync();
    let readers = link.readers || [];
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
    const drop = (index) => {
        const slice = have.get(index);
        have.delete(index);
        if (!link.forward || forwarded.has(index)) return;
        forwarded.add(index);
        link.forward(index, slice);
    };
    const wakeIfIn = () => {
        if (!waiting || !waiting.every((i) => have.has(i))) return;
        const wake = waiting.wake;
        stats.reading += performance.now() - waiting.since;
        waiting = null;
        wake();
    };
    const arrived = (e) => {
        const m = e.data;
        if (!link.fed && m.generation !== generation) return;
        asked.delete(m.index);
        if (!have.has(m.index)) {
            if (m.bytes) {
                have.set(m.index, new Uint8Array(m.bytes));
                stats.fetched += m.bytes.byteLength;
            } else {
                readNow(m.index);
            }
        }
        wakeIfIn();
    };
    // A reader that fails: every slice from here on read in turn.
    const lost = () => {
        readers = [];
        asked.clear();
        if (!waiting) return;
        for (const i of waiting) if (!have.has(i)) readNow(i);
        wakeIfIn();
    };
    // Slices from `first` on asked for, kAhead of them; those behind dropped.
    const askFrom = (first) => {
        for (const i of [...have.keys()]) if (i + 1 < first) drop(i);
        const end = Math.min(count, first + kAhead, link.limit ? link.limit() + 1 : count);
        for (let i = first; i < end; ++i) {
            if (have.has(i) || asked.has(i)) continue;
            const [from, to] = range(i);
            const reader = readers[i % readers.length];
            reader.onmessage = arrived;
            reader.onerror = lost;
            reader.postMessage({ blob, generation, index: i, from, to });
            asked.add(i);
        }
    };
    return {
        arrived,
        read(buffer, offset, length, position) {
            if (position >= blob.size) return 0;
            const index = Math.floor(position / kSlice);
            if (!have.has(index)) {
                // Read in turn (no reader had it): only the slices near it are kept.
                for (const i of [...have.keys()]) if (i + 1 < index || i > index + kAhead) drop(i);
                readNow(index);
            }
            const slice = have.get(index), at = position - index * kSlice;
            const n = Math.min(length, slice.length - at);
            buffer.set(slice.subarray(at, at + n), offset);
            next = position + n;
            return n;
        },
        // Calls wake once the slices of the next `bytes` read are in hand.
        wait(bytes, wake) {
            if ((!readers.length && !link.fed) || next >= blob.size) return wake();
            const first = Math.floor(next / kSlice);
            const last = Math.floor((Math.min(blob.size, next + Math.max(1, bytes)) - 1) / kSlice);
            if (link.fed) {
                for (const i of [...have.keys()]) if (i + 1 < first) drop(i);
                link.at(first);
            } else {
                // A read far from the slices asked for starts them again there.
                if (asked.size && ![...asked].some((i) => i >= first && i <= first + kAhead)) {
                    ++generation;
                    asked.clear();
                }
                askFrom(first);
            }
            const needed = [];
            for (let i = first; i <= last; ++i) if (!have.has(i)) needed.push(i);
            if (!needed.length) return wake();
            waiting = Object.assign(needed, { wake, first, since: performance.now() });
        },
        // The second instance has moved on: what waited on it is asked for.
        moved() {
            if (waiting && !link.fed) askFrom(waiting.first);
        },
        // Every slice in hand forwarded: the instances beside need them all.
        forwardAll() {
            for (const i of [...have.keys()]) drop(i);
        },
    };
}

// This worker's own source, from the page (the other instances start from it).
let ownSource = null, ownAddress = null;
// In an instance beside: the file's slices, fed by the one before it, and
// those that came before the instance was ready for them.
let fedSlices = null, earlySlices = [];

// The instances beside the check, for a large recording: kParts of them,
// each reading its part of the recovery methods, in a chain: the first is
// fed each slice by the check, and hands it on to the next once done with
// it. Their tracks by the file's name: a promise of their bytes, one
// instance's after another (null where one failed), that calls back at
// once where they are in, and can be stopped. `forward` feeds the chain;
// `limit()` is the last slice the check may read ahead to.
function startBeside(job) {
    const beside = { tracks: new Map(), forward: null, limit: null, moved: null };
    const f = job.files[0];
    if (typeof Worker === 'undefined' || !ownSource || job.files.length !== 1 || f.blob.size < kBesideFrom) return beside;
    const helpers = [];
    try {
        if (!ownAddress) ownAddress = URL.createObjectURL(new Blob([ownSource], { type: 'text/javascript' }));
        for (let k = 0; k < kParts; ++k) helpers.push(new Worker(ownAddress));
    } catch (e) {
        for (const h of helpers) h.terminate();
        return beside;
    }
    let bytes, waiting = [];
    const parts = new Array(kParts).fill(undefined), at = new Array(kParts).fill(0);
    const settle = (value) => {
        if (bytes !== undefined) return;
        bytes = value;
        for (const h of helpers) h.terminate();
        for (const done of waiting) done(bytes);
        waiting = [];
        if (beside.moved) beside.moved();  // no limit from here on
    };
    helpers.forEach((helper, k) => {
        helper.onmessage = (e) => {
            if (e.data.at !== undefined) {
                at[k] = e.data.at;
                if (beside.moved) beside.moved();
                return;
            }
            if (!e.data.done) return;
            const out = e.data.done.code === 0 && e.data.done.outputs.find((o) => o.name === 'tracks');
            if (!out) return settle(null);
            parts[k] = new Uint8Array(out.bytes);
            if (parts.every((p) => p !== undefined)) {
                const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
                parts.reduce((offset, p) => (all.set(p, offset), offset + p.length), 0);
                settle(all);
            }
        };
        helper.onerror = () => settle(null);
    });
    // Each instance hands its slices on to the next through a port.
    const ports = helpers.map(() => null);
    for (let k = 0; k + 1 < kParts; ++k) {
        const channel = new MessageChannel();
        ports[k] = channel.port1;
        helpers[k + 1].postMessage({ from: channel.port2 }, [channel.port2]);
    }
    helpers.forEach((helper, k) => {
        const job1 = { id: 0, program: 'tracks', files: job.files, args: [], part: k, parts: kParts, to: ports[k] };
        helper.postMessage(job1, ports[k] ? [ports[k]] : []);
    });
    beside.limit = () => (bytes !== undefined ? Infinity : Math.min(...at) + kBacklog);
    beside.forward = (index, slice) => {
        if (bytes !== undefined) return;
        const b = slice.buffer;
        helpers[0].postMessage({ slice: index, bytes: b }, [b]);
    };
    beside.tracks.set(f.name, {
        then(done) {
            if (bytes !== undefined) done(bytes);
            else waiting.push(done);
        },
        stop: () => settle(null),
    });
    return beside;
}

// A slice fed to this instance (from the check, or through the port from
// the instance before).
function fed(message) {
    const slice = { data: { index: message.slice, bytes: message.bytes } };
    if (fedSlices) fedSlices.arrived(slice);
    else earlySlices.push(slice);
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
    // `beside`: whether the second instance's tracks were read, failed, or
    // were not needed; none where there was no second instance.
    const stats = { reading: 0, fetched: 0, beside: null };
    // A large recording's tracks read beside by a second instance, fed
    // with each slice as this one is done with it.
    const beside = job.program === 'check' ? startBeside(job) : { tracks: new Map(), forward: null, limit: null };
    let at = -1;
    const onward = job.to ? (index, slice) => job.to.postMessage({ slice: index, bytes: slice.buffer }, [slice.buffer])
                          : null;
    const link = job.program === 'tracks'
        ? { fed: true, forward: onward, at: (index) => { if (index !== at) post({ at: (at = index) }); } }
        : { readers: startReaders(), forward: beside.forward, limit: beside.limit };
    let current = null;  // the file the module read last
    for (const f of job.files) {
        const node = FS.lookupPath(kIn + '/' + f.name).node;
        const slices = sliceReader(f.blob, stats, link);
        beside.moved = () => slices.moved();
        if (link.fed) {
            fedSlices = slices;
            for (const slice of earlySlices) slices.arrived(slice);
            earlySlices = [];
        }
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
    // Before each large read in order: the next slices of the file it reads.
    mod.waitForInput = (bytes, wake) => (current ? current.wait(bytes, wake) : wake());
    mod.tracksBeside = (path) => beside.tracks.has(path);
    mod.tracksFromBeside = (path, done) => {
        if (current) current.forwardAll();
        beside.tracks.get(path).then((bytes) => {
            stats.beside = bytes ? 'read' : 'failed';
            done(bytes);
        });
    };
    FS.chdir(kIn);
    let code;
    const started = performance.now();
    try {
        if (job.program === 'tracks') {
            code = await mod.ccall('checkTracks', 'number', ['string', 'string', 'number', 'number'],
                                   [job.files[0].name, kOut + '/tracks', job.part, job.parts], { async: true });
            // What is left in hand goes on to the next instance.
            if (fedSlices) fedSlices.forwardAll();
        } else {
            code = mod.callMain(job.args);
            // Where it slept, main ends later: its status, and its output flushed.
            if (mod.Asyncify && mod.Asyncify.currData) {
                code = await mod.Asyncify.whenDone();
                mod._fflush(0);
            }
        }
    } catch (e) {
        // exit() ends the run by throwing its status.
        if (e && typeof e.status === 'number') code = e.status;
        else {
            printed.err.push(String(e && e.message ? e.message : e));
            code = 2;
        }
    }
    for (const tracks of beside.tracks.values()) tracks.stop();
    const outputs = [];
    for (const name of FS.readdir(kOut)) {
        if (name === '.' || name === '..') continue;
        const bytes = FS.readFile(kOut + '/' + name);
        outputs.push({ name, bytes: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) });
    }
    // The time of the run, and of it the time spent reading the file, in seconds.
    const times = { run: (performance.now() - started) / 1000, reading: stats.reading / 1000, bytes: stats.fetched,
                    beside: stats.beside || (beside.tracks.size ? 'not needed' : null) };
    return { code, out: printed.out.join('\n'), err: printed.err.join('\n'), outputs, times };
}

self.onmessage = async (event) => {
    const job = event.data;
    if (job.source !== undefined) {
        ownSource = job.source;
        return;
    }
    // In the second instance, a slice from the first.
    if (job.slice !== undefined) return fed(job);
    if (job.from !== undefined) {
        job.from.onmessage = (e) => fed(e.data);
        return;
    }
    const post = (message, transfer) => self.postMessage(Object.assign({ id: job.id }, message), transfer || []);
    try {
        const factory = job.program === 'write' ? tapewren_write : tapewren_check;  // 'check' and 'tracks'
        const result = await run(factory, job, post);
        post({ done: result }, result.outputs.map((o) => o.bytes));
    } catch (e) {
        // Out of memory, or anything else the instance could not survive: this job alone fails.
        post({ done: { code: 2, out: '', err: 'the page could not run this: ' + (e && e.message ? e.message : e), outputs: [] } });
    }
};
