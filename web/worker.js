// The page's worker: each job in a fresh instance of the checker or the
// writer, its input mounted as it stands (read in slices, never whole), its
// output files and printed text handed back.
'use strict';

// The instance's files: what it reads under /in, what it writes under /out.
const kIn = '/in', kOut = '/out';
// Progress is posted at most this often, in seconds.
const kProgressEvery = 0.1;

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
    for (const f of job.files) {
        const node = FS.lookupPath(kIn + '/' + f.name).node;
        const ops = node.stream_ops;
        node.stream_ops = Object.assign({}, ops, {
            read(stream, buffer, offset, length, position) {
                const n = ops.read(stream, buffer, offset, length, position);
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
    return { code, out: printed.out.join('\n'), err: printed.err.join('\n'), outputs };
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
