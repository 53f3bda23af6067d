#!/usr/bin/env python3
"""The machine as judge: tapes played into the TRS-80's own ROMs in MAME.

    rom_test.py BUILD [--only writer|variants] [--figures]

1. Each kind of program a ROM loads by itself, written by tapewren-write at
   44,100, 22,050 and 11,025 Hz, loads in it with the right bytes: as written,
   and played 2 % slow and fast with hiss.
2. The variant table: recordings with the irregular timing of real tapes,
   drawn by the test-side generator at 44,100 and 22,050 Hz. The ROM loads
   those the table says it loads, and tapewren-check reads those the table
   names good with the right bytes; none is read good with a wrong byte.

Needs MAME and the ROMs (TAPEWREN_ROMS); without them the writer's part says
skipped (exit 77), and the table's checks the checker alone.
--figures prints, per group of the table, what the ROM loads and what the
checker reads good, and the time of one check beside one emulated load.
"""
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import romload  # noqa: E402

RATES = (44100, 22050, 11025)
VARIANT_RATES = (44100, 22050)

LEVEL1_BASIC = """10 REM A LEVEL I PROGRAM
20 FOR I=1 TO 10
30 PRINT "LINE";I;"OF THE TAPE"
40 NEXT I
50 IF A=0 THEN 70
60 PRINT "NOT HERE"
70 END
"""
LEVEL2_BASIC = """10 REM A LEVEL II PROGRAM
20 FOR I=1 TO 10:PRINT "LINE";I;"OF THE TAPE":NEXT I
30 A$="TAPEWREN":PRINT LEFT$(A$,4)
40 IF A=0 THEN 60
50 PRINT "NOT HERE"
60 END
"""
CODE = bytes((7 * k + 3) & 0xFF for k in range(600))
CODE_AT = 0x7000


def cmd_file(data, at, entry):
    out = bytearray()
    for k in range(0, len(data), 200):
        part = data[k:k + 200]
        out += bytes([1, len(part) + 2, (at + k) & 0xFF, (at + k) >> 8]) + part
    return bytes(out + bytes([2, 2, entry & 0xFF, entry >> 8]))


# The kinds of program: the machine, how tapewren-write is asked, the input.
KINDS = {
    "level1-basic": ("level1", [], "prog.bas", LEVEL1_BASIC.encode()),
    "level1-code": ("level1", ["--start", "5000"], "prog.bin", CODE),
    "level2-basic": ("level2", ["--level2"], "prog.bas", LEVEL2_BASIC.encode()),
    "level2-system": ("level2", ["--name", "TAPEWR"], "prog.cmd", cmd_file(CODE, CODE_AT, CODE_AT)),
    "model3-basic-500": ("model3", ["--level2", "--model3"], "prog.bas", LEVEL2_BASIC.encode()),
    "model3-basic-1500": ("model3", ["--level2", "--model3", "--high-speed"], "prog.bas", LEVEL2_BASIC.encode()),
}
BAUD = {"level1-basic": 250, "level1-code": 250, "level2-basic": 500, "level2-system": 500,
        "model3-basic-500": 500, "model3-basic-1500": 1500}

# The variant table: group, kinds, the generator's settings (measured on real
# Model I and Model III tapes); whether the ROM in MAME loads them, and whether
# the checker must read them good with the right bytes (without MAME too).
# MAME's input takes a fall through a fixed level as a pulse, so a dip to a
# fifth is lost to it; the checker follows the tape's own level.
M1 = ("level1-basic", "level2-basic", "level2-system")
M1_500 = ("level2-basic", "level2-system")
HIGH = ("model3-basic-1500",)
VARIANTS = [
    ("plain", M1 + HIGH, "", True, True),
    ("gaps between bits 0.1-1.0 ms", M1, "gapChance=0.3 gapLo=0.0001 gapHi=0.001", True, True),
    ("gaps of 4.4 ms every 8 cells", M1, "gapEvery8=0.0044", True, True),
    ("cells spread to 2.03-2.39 ms, longer after each byte", M1_500, "cellLo=0.00203 cellHi=0.00239 byteStretch=0.00025", True, True),
    ("pulses displaced 0.13-0.18 ms", M1, "displaceChance=0.05 displaceLo=0.00013 displaceHi=0.00018", True, True),
    ("clock to data 0.84-1.11 ms", M1_500, "clockToDataLo=0.00084 clockToDataHi=0.00111", True, True),
    ("leader ramping from 0.7 ms", M1_500, "leaderRampFrom=0.0007", True, True),
    ("leader ramping from 1.4 ms", ("level1-basic",), "leaderRampFrom=0.0014", True, True),
    ("pulses clipped", M1, "form=clipped pulseSeconds=0.0004", True, True),
    ("pulses three-lobed", M1, "form=threelobe pulseSeconds=0.0004", True, True),
    ("pulses inverted", M1, "inverted=1", True, True),
    ("pulses sawtooth", M1, "form=sawtooth pulseSeconds=0.0004", True, True),
    ("3 % slow", M1 + HIGH, "speed=0.97", True, True),
    ("3 % fast", M1 + HIGH, "speed=1.03", True, True),
    ("Level I at 180 bit/s", ("level1-basic",), "bitRate=180", False, False),
    ("Level I at 350 bit/s", ("level1-basic",), "bitRate=350", False, False),
    ("another tool's: 282.7 bit/s, sine pulses 0.9 ms, 8-bit", ("level1-basic",),
     "bitRate=282.7 form=sine pulseSeconds=0.0009 bits=8", True, True),
    ("aged: 8-bit, hiss, 2 % slow, 300-3000 Hz", M1_500, "amplitude=0.9 bits=8 hiss=0.01 speed=0.98 bandLow=300 bandHigh=3000 form=sine pulseSeconds=0.0004", True, True),
    ("aged: 8-bit, hiss, 2 % fast, 300-3000 Hz", M1_500, "amplitude=0.9 bits=8 hiss=0.01 speed=1.02 bandLow=300 bandHigh=3000 form=sine pulseSeconds=0.0004", True, True),
    ("dips to a fifth over 3-4 cells", M1, "dipEvery=1.3", False, True),
    ("long first start bit, 0.9 ms", HIGH, "firstStart=0.0009", True, True),
    ("long first start bit, 1.8 ms", HIGH, "firstStart=0.0018", True, True),
    ("long first start bit, 3.0 ms", HIGH, "firstStart=0.003", True, True),
    ("long first start bit, its high half", HIGH, "firstStart=0.0018 firstStartHighOnly=1", True, True),
    ("the ROM's own: start 876 us, bits 757/374 us", HIGH, "startSeconds=0.000876 zeroSeconds=0.000757 oneSeconds=0.000374 firstStart=0.0018", True, True),
    ("halves 70:30", HIGH, "highShare=0.7", True, True),
    ("halves 30:70", HIGH, "highShare=0.3", True, True),
    ("half scale", HIGH, "amplitude=0.25", True, True),
    ("inverted", HIGH, "inverted=1", False, False),
    ("nothing after the last byte", HIGH, "tailless=1", True, True),
]


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


# ------------------------------------------------ what the tape holds, from its CAS image

def basic_end(payload):
    """Where the lines of a tokenized BASIC program end: after the zero link."""
    i = 0
    while i + 1 < len(payload):
        if payload[i] == 0 and payload[i + 1] == 0:
            return i + 2
        j = payload.find(b"\0", i + 4)
        if j < 0:
            return -1
        i = j + 1
    return -1


def expected_memory(kind, cas):
    """[(address, bytes)] the program puts in memory, read from its image."""
    machine = KINDS[kind][0]
    if BAUD[kind] == 1500:
        i = 0
        while cas[i] == 0x55:
            i += 1
        bits = "".join(format(b, "08b") for b in cas[i + 1:])
        body = bytes(int(bits[k + 1:k + 9], 2) for k in range(0, len(bits) - 8, 9))
    else:
        i = 0
        while cas[i] == 0:
            i += 1
        body = cas[i + 1:]
    if machine == "level1":
        start, end = body[0] << 8 | body[1], body[2] << 8 | body[3]
        return [(start, body[4:4 + end - start])]
    if body[0] == 0x55:  # SYSTEM: name, then blocks
        out, k = [], 7
        while body[k] == 0x3C:
            n = body[k + 1] or 256
            out.append((body[k + 2] | body[k + 3] << 8, body[k + 4:k + 4 + n]))
            k += 5 + n
        return out
    payload = body[4:]  # D3 D3 D3 and the name
    return [(romload.BASIC_START[machine], payload[:basic_end(payload)])]


def loaded_right(kind, got, want):
    if got.how != "prompt" or not got.star:
        return False, "the ROM did not load it (%s%s)" % (got.how, "" if got.star else ", no sync byte read")
    machine = KINDS[kind][0]
    for at, data in want:
        if got.at(at, len(data)) != data:
            return False, "memory at %04X differs from the program" % at
    if kind.endswith("basic") or "basic-" in kind:
        start, data = want[0]
        end = got.word(romload.BASIC_END_POINTER[machine])
        if end != start + len(data):
            return False, "BASIC's end pointer is %04X, the program ends at %04X" % (end, start + len(data))
    return True, "loaded with the right bytes"


def rom_load(kind, wav):
    machine = KINDS[kind][0]
    return romload.load(machine, wav, system="TAPEWR" if kind == "level2-system" else None,
                        low=kind == "model3-basic-500")


# ------------------------------------------------ the tests

class Build:
    def __init__(self, build, work):
        self.write = os.path.join(build, "tapewren-write")
        self.check = os.path.join(build, "tapewren-check")
        self.irregular = os.path.join(build, "tests", "support", "tapewren_irregular")
        self.work = work
        self.images = {}
        for kind, (_, args, name, data) in KINDS.items():
            folder = os.path.join(work, kind)
            os.makedirs(folder)
            source = os.path.join(folder, name)
            open(source, "wb").write(data)
            cas = os.path.join(folder, "prog.cas")
            r = run([self.write] + args + [source, cas])
            if r.returncode != 0:
                raise SystemExit("tapewren-write %s: %s" % (kind, r.stderr.strip()))
            self.images[kind] = (source, args, open(cas, "rb").read())

    def checked(self, wav):
        """(good, image bytes or None, words) as tapewren-check reads the recording."""
        out = wav + ".out"
        r = run([self.check, "--json", "--extract", out, wav])
        try:
            programs = json.loads(r.stdout.split("\n]}\n")[0] + "\n]}")["files"][0]["programs"]
        except (ValueError, KeyError, IndexError):
            return False, None, "no report: " + r.stderr.strip()[:200]
        words = ", ".join("%s %s" % (p.get("type"), p.get("status")) for p in programs) or "no program"
        good = [p for p in programs if p.get("status") == "good"]
        if len(programs) != 1 or not good:
            return False, None, words
        base = os.path.splitext(os.path.basename(wav))[0]
        image = os.path.join(out, base + "-1.cas")
        return True, open(image, "rb").read() if os.path.exists(image) else None, words


def played(wav, speed, hiss, seed):
    """The recording as a deck plays it back: `speed` times as fast (its
    samples at another rate), with hiss of `hiss` of full scale added."""
    import array
    import random
    with wave.open(wav, "rb") as w:
        rate, width, frames = w.getframerate(), w.getsampwidth(), w.readframes(w.getnframes())
    samples = array.array("h" if width == 2 else "B", frames)
    noise = random.Random(seed)
    scale = 32767 if width == 2 else 127
    for k in range(len(samples)):
        v = (samples[k] if width == 2 else samples[k] - 128) + int(noise.gauss(0, hiss) * scale)
        v = max(-scale - 1, min(scale, v))
        samples[k] = v if width == 2 else v + 128
    out = wav[:-4] + "-played.wav"
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(width)
        w.setframerate(int(round(rate * speed)))
        w.writeframes(samples.tobytes())
    return out


# A deck's chain: the tape 2 % slow or fast, with hiss 40 dB down.
CHAINS = ((1.0, 0), (0.98, 0.01), (1.02, 0.01))


def writer_case(b, kind, rate, speed, hiss):
    source, args, cas = b.images[kind]
    wav = os.path.join(b.work, kind, "written-%d-%g.wav" % (rate, speed))
    r = run([b.write, "--rate", str(rate)] + args + [source, wav])
    if r.returncode != 0:
        return False, "tapewren-write failed: " + r.stderr.strip()
    if speed != 1.0 or hiss:
        wav = played(wav, speed, hiss, rate)
    return loaded_right(kind, rom_load(kind, wav), expected_memory(kind, cas))


def variant_case(b, index, kind, rate, machine):
    _, _, settings, _, _ = VARIANTS[index]
    _, _, cas = b.images[kind]
    wav = os.path.join(b.work, kind, "variant-%d-%d.wav" % (index, rate))
    cas_path = os.path.join(b.work, kind, "prog.cas")
    r = run([b.irregular, cas_path, wav, "baud=%d" % BAUD[kind], "rate=%d" % rate, "seed=%d" % (index + 1)] +
            settings.split())
    if r.returncode != 0:
        return dict(error="the generator failed: " + r.stderr.strip())
    out = dict(rom=None, why="not run", rom_seconds=0)
    if machine:
        began = time.time()
        out["rom"], out["why"] = loaded_right(kind, rom_load(kind, wav), expected_memory(kind, cas))
        out["rom_seconds"] = time.time() - began
    began = time.time()
    good, image, words = b.checked(wav)
    out.update(good=good, right=good and image == cas, words=words, check_seconds=time.time() - began)
    return out


def machine_here():
    """Whether MAME and every ROM are here; else why not."""
    try:
        romload.mame_binary()
        for machine in ("level1", "level2", "model3"):
            folder = tempfile.mkdtemp(prefix="romcheck-")
            try:
                romload.rom_folder(machine, folder)
            finally:
                shutil.rmtree(folder, ignore_errors=True)
    except romload.Unavailable as e:
        return False, str(e)
    return True, ""


def figures_table(groups, times):
    print("\n| group | recordings | the ROM loads | read good, right bytes | good with wrong bytes |")
    print("|---|---|---|---|---|")
    total = [0, 0, 0, 0]
    for name, g in groups.items():
        print("| %s | %d | %d | %d | %d |" % ((name,) + tuple(g)))
        total = [a + c for a, c in zip(total, g)]
    print("\n%d/%d recordings the ROM loads are read good, %d good with wrong bytes" % (total[2], total[1], total[3]))
    if times:
        print("one check %.2f s beside one emulated load %.2f s (means)" % (
            sum(t[0] for t in times) / len(times), sum(t[1] for t in times) / len(times)))


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    build = argv[0]
    only = argv[argv.index("--only") + 1] if "--only" in argv else None
    figures = "--figures" in argv
    machine, why_not = machine_here()
    # Without the machine the writer's tapes prove nothing; the table's
    # checker side still stands on what the ROM was seen to load.
    if not machine and only != "variants":
        print("rom: skipped: %s" % why_not)
        return romload.SKIP
    if not machine:
        print("the ROM's side skipped (%s): the checker's side against the table" % why_not)
    work = tempfile.mkdtemp(prefix="romtest-")
    failures, passed = [], 0
    try:
        b = Build(build, work)
        jobs = max(1, min(int(os.environ.get("JOBS", os.cpu_count() or 2)), 16))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            if only in (None, "writer"):
                cases = {(kind, rate, speed): pool.submit(writer_case, b, kind, rate, speed, hiss)
                         for kind in KINDS for rate in RATES for speed, hiss in CHAINS}
                for (kind, rate, speed), f in cases.items():
                    ok, why = f.result()
                    passed += ok
                    how = "" if speed == 1.0 else ", played at %g x with hiss" % speed
                    print("%s written at %d Hz%s: %s" % (kind, rate, how, why))
                    if not ok:
                        failures.append("%s at %d Hz%s: %s" % (kind, rate, how, why))
            if only in (None, "variants"):
                cases = {(i, kind, rate): pool.submit(variant_case, b, i, kind, rate, machine)
                         for i, row in enumerate(VARIANTS) for kind in row[1] for rate in VARIANT_RATES}
                groups, times = {}, []
                for (i, kind, rate), f in cases.items():
                    group, _, _, rom_loads, must_read = VARIANTS[i]
                    r = f.result()
                    name = "%s, %s at %d Hz" % (group, kind, rate)
                    if "error" in r:
                        failures.append("%s: %s" % (name, r["error"]))
                        continue
                    wrong = r["good"] and not r["right"]
                    problems = []
                    if wrong:
                        problems.append("read good with wrong bytes")
                    if must_read and not r["right"]:
                        problems.append("the checker does not read it good (%s)" % r["words"])
                    if r["rom"] is not None and r["rom"] != rom_loads:
                        problems.append("the ROM %s, the table says it %s" % (
                            "loads it" if r["rom"] else "does not load it (%s)" % r["why"],
                            "does" if rom_loads else "does not"))
                    if r["rom"] is not None:
                        g = groups.setdefault(group, [0, 0, 0, 0])
                        g[0] += 1
                        g[1] += r["rom"]
                        g[2] += r["rom"] and r["right"]
                        g[3] += wrong
                        times.append((r["check_seconds"], r["rom_seconds"]))
                    rom_words = "not run" if r["rom"] is None else "loads" if r["rom"] else "does not load"
                    print("%s: ROM %s; checker: %s [%s]" % (name, rom_words, r["words"], "FAILED" if problems else "ok"))
                    for p in problems:
                        failures.append("%s: %s" % (name, p))
                    passed += not problems
                if figures and groups:
                    figures_table(groups, times)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED: " + f)
    print("rom: %d passed, %d failed" % (passed, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
