// The page's worker: each job in a fresh instance of the checker or the
// writer, its input mounted as it stands (read in slices, never whole), its
// output files and printed text handed back.
'use strict';

// The instance's files: what it reads under /in, what it writes under /out.
const kIn = '/in', kOut = '/out';
// Progress is posted at most this often, in seconds.
const kProgressEvery = 0.1;
// Bytes of a dropped file read at once.
const kWindow = 32 << 20;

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
    let read = 0, last = 0, reading = 0, fetched = 0;
    const reader = new FileReaderSync();
    for (const f of job.files) {
        const node = FS.lookupPath(kIn + '/' + f.name).node;
        // One large slice at a time: each read of the browser's file costs
        // far more than its bytes, so the reads the programs make are served
        // from a window of kWindow bytes.
        let from = 0, window = new Uint8Array(0);
        node.stream_ops = Object.assign({}, node.stream_ops, {
            read(stream, buffer, offset, length, position) {
                if (position >= f.blob.size) return 0;
                if (position < from || position + Math.min(length, f.blob.size - position) > from + window.length) {
                    const started = performance.now();
                    from = position;
                    window = new Uint8Array(reader.readAsArrayBuffer(f.blob.slice(position, position + Math.max(length, kWindow))));
                    reading += performance.now() - started;
                    fetched += window.length;
                }
                const n = Math.min(length, window.length - (position - from));
                buffer.set(window.subarray(position - from, position - from + n), offset);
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
    FS.chdir(kIn);
    let code;
    const started = performance.now();
    try {
        code = mod.callMain(job.args);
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
    const times = { run: (performance.now() - started) / 1000, reading: reading / 1000, bytes: fetched };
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
