#!/usr/bin/env python3
"""The page in a real browser: tapewren.html opened from disk in headless
Chromium, with the network off, against the native programs.

    web_test.py BUILD PAGE

0. The page's SIMD kernels against the plain loops, in node.
1. Recordings (WAV 16- and 24-bit, FLAC, MP3), each with a good and a bad
   program: the page's JSON programs equal the native checker's --json, and
   each CAS image it gives equals the native --extract; Ogg Vorbis, Opus and
   AAC, the good program as natively; and a recording of many of the page's
   slices, read ahead by helpers, as natively.
2. The writer: the WAV the page gives equals tapewren-write's, for each
   machine and speed.
3. Bad files (not a recording, empty, cut short, a WAV whose header lies,
   3 GB of nothing): a message in the page, and the next file reads right.
4. The same page in Firefox (driven through its own remote protocol, as
   Debian has no geckodriver): recordings and a tape written, as natively.

Prints "web: N passed, N failed, N skipped"; skipped without Chromium, its
driver or Selenium (exit 77).
"""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(why):
    print("web: skipped: " + why)
    print("web: 0 passed, 0 failed, 1 skipped")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
except ImportError:
    skip("Selenium is not installed (Debian: python3-selenium)")

BUILD, PAGE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
CHECK, WRITE = os.path.join(BUILD, "tapewren-check"), os.path.join(BUILD, "tapewren-write")
passed = failed = skipped = 0

BASIC = """10 REM THE PAGE'S OWN TEST
20 FOR I=1 TO 20
30 PRINT "LINE";I
40 NEXT I
50 END
"""
LEVEL2_BASIC = """10 CLS
20 FOR I=1 TO 10: PRINT "LEVEL II";I: NEXT I
30 END
"""


def ok(what, good, detail=""):
    global passed, failed
    if good:
        passed += 1
        print("  ok: " + what)
    else:
        failed += 1
        print("  FAILED: " + what + (": " + detail if detail else ""))


def run(*args, cwd=None):
    return subprocess.run(list(args), cwd=cwd, capture_output=True, text=True)


def samples16(path):
    """The header and 16-bit mono samples of a WAV file the writer wrote."""
    data = open(path, "rb").read()
    at = data.index(b"data") + 8
    return data[:at], list(struct.unpack("<%dh" % ((len(data) - at) // 2), data[at:]))


def write_wav(path, header, samples):
    with open(path, "wb") as f:
        f.write(header + struct.pack("<%dh" % len(samples), *samples))


def make_recordings(work):
    """side.wav: a good program, then one a dropout breaks; and the same as
    24-bit WAV, FLAC and MP3."""
    open(os.path.join(work, "a.bas"), "w").write(BASIC)
    open(os.path.join(work, "b.bas"), "w").write(BASIC.replace("20", "25"))
    r = run(WRITE, "a.bas", "b.bas", "clean.wav", cwd=work)
    if r.returncode != 0:
        raise SystemExit("tapewren-write failed: " + r.stderr)
    header, s = samples16(os.path.join(work, "clean.wav"))
    # The second program's middle: 60 ms of silence.
    report = json.loads(run(CHECK, "--json", "clean.wav", cwd=work).stdout)
    second = report["files"][0]["programs"][1]["seconds"]
    rate = 44100
    at = int((second + 0.8) * rate)
    for i in range(at, at + int(0.06 * rate)):
        s[i] = 0
    write_wav(os.path.join(work, "side.wav"), header, s)
    made = ["side.wav"]
    tools = [("side24.wav", ["sox", "side.wav", "-b", "24", "side24.wav"]),
             ("side.flac", ["sox", "side.wav", "side.flac"]),
             ("side.mp3", ["ffmpeg", "-v", "quiet", "-y", "-i", "side.wav", "-b:a", "192k", "side.mp3"])]
    for name, command in tools:
        if shutil.which(command[0]) and run(*command, cwd=work).returncode == 0:
            made.append(name)
        else:
            print("  (no %s: %s is not installed)" % (name, command[0]))
    return made


def browser():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser") or shutil.which("google-chrome")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        skip("Chromium or its driver is not installed (Debian: chromium, chromium-driver)")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--allow-file-access-from-files",
                 "--autoplay-policy=no-user-gesture-required"):
        options.add_argument(flag)
    service = webdriver.ChromeService(executable_path=driver) if hasattr(webdriver, "ChromeService") else None
    d = webdriver.Chrome(options=options, service=service) if service else webdriver.Chrome(options=options)
    # The network off: the page must need none.
    d.execute_cdp_cmd("Network.enable", {})
    d.execute_cdp_cmd("Network.emulateNetworkConditions",
                      {"offline": True, "latency": 0, "downloadThroughput": 0, "uploadThroughput": 0})
    d.set_script_timeout(600)
    return d


def wait_for(d, script, seconds=600):
    end = time.time() + seconds
    while time.time() < end:
        value = d.execute_script(script)
        if value:
            return value
        time.sleep(0.2)
    raise TimeoutError(script)


def page_check(d, path):
    """Drops one file on the page: its record (JSON, outputs as base64)."""
    n = d.execute_script("return window.tapewren.checks.length")
    d.find_element(By.ID, "check-files").send_keys(path)
    wait_for(d, "return window.tapewren.checks.length > %d" % n)
    return d.execute_script("""
        const r = window.tapewren.checks[arguments[0]];
        const b64 = (u) => { let s = ''; for (let i = 0; i < u.length; i += 32768) s += String.fromCharCode(...u.subarray(i, i + 32768)); return btoa(s); };
        const outputs = {};
        for (const [k, v] of Object.entries(r.outputs)) outputs[k] = b64(v);
        return {name: r.name, path: r.path, code: r.code, json: r.json, outputs, times: r.times,
                text: document.querySelectorAll('#check-results .file')[arguments[0]].innerText};
    """, n)


def page_write(d, path, machine, rate, level):
    n = d.execute_script("return window.tapewren.writes.length")
    d.find_element(By.ID, "write-file").send_keys(path)
    d.execute_script("document.getElementById('write-machine').value = arguments[0];"
                     "document.getElementById('write-rate').value = arguments[1];"
                     "document.getElementById('write-level').value = arguments[2];", machine, str(rate), str(level))
    d.find_element(By.ID, "write-go").click()
    wait_for(d, "return window.tapewren.writes.length > %d" % n)
    return d.execute_script("""
        const r = window.tapewren.writes[arguments[0]];
        let s = '';
        if (r.wav) for (let i = 0; i < r.wav.length; i += 32768) s += String.fromCharCode(...r.wav.subarray(i, i + 32768));
        return {code: r.code, err: r.err, wav: r.wav ? btoa(s) : null,
                text: document.querySelectorAll('#write-results .file')[0].innerText};
    """, n)


# What must be the same natively and in the page, program by program.
FIELDS = ("index", "seconds", "type", "start", "end", "bytes", "status", "checksum_stored", "checksum_computed",
          "breaks_at", "method", "unread_bytes", "baud", "name", "level2_status")


def programs(report):
    return [{k: p.get(k) for k in FIELDS} for p in report["files"][0]["programs"]]


def test_checks(d, work, names):
    print("== the page checks what the native checker checks")
    for name in names:
        path = os.path.join(work, name)
        native = run(CHECK, "--json", "--extract", "native-" + name, name, cwd=work)
        expected = json.loads(native.stdout)
        got = page_check(d, path)
        ok(name + ": read by " + ("the browser's decoder" if name.endswith((".flac", ".mp3", "24.wav")) else "the own reader"),
           got["path"] == ("browser" if name.endswith((".flac", ".mp3", "24.wav")) else "own"), got["path"])
        ok(name + ": exit code as native", got["code"] == native.returncode, "%s vs %s" % (got["code"], native.returncode))
        ok(name + ": a good and a bad program", [p["status"] == "good" for p in programs(expected)] == [True, False],
           str(programs(expected)))
        if got["json"] is None:
            ok(name + ": the page's JSON", False, got["text"])
            continue
        ok(name + ": the same programs, statuses, bytes and breaks", programs(got["json"]) == programs(expected),
           "\n    page:   %s\n    native: %s" % (programs(got["json"]), programs(expected)))
        folder = os.path.join(work, "native-" + name)
        for cas in sorted(os.listdir(folder)):
            mine = got["outputs"].get(cas)
            ok(name + ": " + cas + " as native", mine is not None and base64.b64decode(mine) ==
               open(os.path.join(folder, cas), "rb").read(), "missing" if mine is None else "differs")
        ok(name + ": each program in its own element, its verdict in words",
           got["text"].count("Program ") >= 2 and "good" in got["text"] and "bad:" in got["text"], got["text"][:300])


def test_kernel():
    """The page's SIMD kernels (the edge pass, the working samples) against
    the plain loops, in node: the same WebAssembly the page runs."""
    global skipped
    print("== the page's vector kernels against the plain loops")
    check = os.path.join(os.path.dirname(PAGE), "tapewren_kernel_check.js")
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        print("  skipped: node is not installed")
        skipped += 1
        return
    r = run(node, check)
    if r.returncode == SKIP:
        print("  " + r.stdout.strip())
        skipped += 1
        return
    print("\n".join("  " + line.strip() for line in r.stdout.splitlines() if line.startswith("  ")))
    ok("the page's vector kernels give what the plain loops give", r.returncode == 0 and " 0 failed" in r.stdout,
       (r.stdout + r.stderr)[-400:])


def test_lossy(d, work):
    """Ogg Vorbis, Opus and AAC, which the browser decodes (the native
    checker reads AAC not at all): the good program as natively from the
    WAV, the bad one still bad."""
    global skipped
    print("== lossy containers the browser decodes")
    native = run(CHECK, "--json", "--extract", "lossy-native", "side.wav", cwd=work)
    good = [p for p in programs(json.loads(native.stdout)) if p["status"] == "good"]
    images = sorted(n for n in os.listdir(os.path.join(work, "lossy-native")) if not n.endswith("-bad.cas"))
    for name, codec in (("side.ogg", "libvorbis"), ("side.opus", "libopus"), ("side.m4a", "aac")):
        if not shutil.which("ffmpeg") or run("ffmpeg", "-v", "quiet", "-y", "-i", "side.wav", "-c:a", codec, "-b:a", "192k",
                                              name, cwd=work).returncode != 0:
            print("  skipped: %s (ffmpeg or its %s is not installed)" % (name, codec))
            skipped += 1
            continue
        got = page_check(d, os.path.join(work, name))
        statuses = [p["status"] for p in programs(got["json"])] if got["json"] else []
        ok("%s: decoded by the browser, the good program good and the bad one bad" % name,
           got["path"] == "browser" and len(statuses) == 2 and statuses[0] == "good" and statuses[1] != "good",
           "%s %s" % (got["path"], statuses or got["text"][:200]))
        same = [programs(got["json"])[0][k] == good[0][k] for k in ("start", "end", "bytes", "checksum_computed")] \
            if got["json"] and good else [False]
        image = got["outputs"].get(images[0]) if images else None
        ok("%s: the good program's addresses, bytes and CAS image as natively from the WAV" % name,
           all(same) and image is not None and
           base64.b64decode(image) == open(os.path.join(work, "lossy-native", images[0]), "rb").read(),
           "%s %s" % (same, images))


def test_long(d, work):
    """A recording of many of the page's slices (16 MiB), its programs across
    their bounds, read ahead by helpers, its recovery methods by a second
    instance fed with the slices: as natively."""
    global skipped
    print("== a recording longer than the page's slices: as natively")
    if not shutil.which("sox") or run("sox", "side.wav", "-c", "2", "-r", "96000", "long.wav", "repeat", "6",
                                      cwd=work).returncode != 0:
        print("  skipped: sox is not installed")
        skipped += 1
        return
    native = run(CHECK, "--json", "--extract", "native-long", "long.wav", cwd=work)
    expected = json.loads(native.stdout)
    got = page_check(d, os.path.join(work, "long.wav"))
    ok("long.wav (%d MB): exit code as native" % (os.path.getsize(os.path.join(work, "long.wav")) >> 20),
       got["code"] == native.returncode, "%s vs %s" % (got["code"], native.returncode))
    ok("long.wav: 14 programs, the same statuses, bytes and breaks",
       got["json"] is not None and len(programs(expected)) == 14 and programs(got["json"]) == programs(expected),
       got["text"][:300] if got["json"] is None else "\n    page:   %s\n    native: %s" % (
           programs(got["json"]), programs(expected)))
    ok("long.wav: the recovery methods read by instances beside the check", (got["times"] or {}).get("beside") == "read",
       str(got["times"]))
    folder = os.path.join(work, "native-long")
    same = [cas for cas in sorted(os.listdir(folder)) if got["outputs"].get(cas) is not None and
            base64.b64decode(got["outputs"][cas]) == open(os.path.join(folder, cas), "rb").read()]
    ok("long.wav: every CAS image as native", len(same) == len(os.listdir(folder)) > 0,
       "%d of %d" % (len(same), len(os.listdir(folder))))


def test_writes(d, work):
    print("== the page writes what tapewren-write writes")
    open(os.path.join(work, "l2.bas"), "w").write(LEVEL2_BASIC)
    run(WRITE, "a.bas", "a.cas", cwd=work)
    cases = [("a.cas", "", 44100, -6, []), ("a.bas", "level1", 22050, -10, []), ("l2.bas", "level2", 44100, -6, ["--level2"]),
             ("l2.bas", "model3", 48000, -14, ["--level2", "--model3"]),
             ("l2.bas", "model3-high", 44100, -6, ["--level2", "--model3", "--high-speed"])]
    for name, machine, rate, level, args in cases:
        out = "native-" + machine + ".wav"
        r = run(WRITE, *args, "--rate", str(rate), "--level", str(level), name, out, cwd=work)
        got = page_write(d, os.path.join(work, name), machine, rate, level)
        same = r.returncode == 0 and got["wav"] is not None and \
            base64.b64decode(got["wav"]) == open(os.path.join(work, out), "rb").read()
        ok("%s as %s at %d Hz: the WAV tapewren-write writes" % (name, machine or "its own", rate), same,
           got["err"] or got["text"][:200])
        ok("%s as %s: a Play button, the level and where to lead it" % (name, machine or "its own"),
           "Play" in got["text"] and "EAR" in got["text"] and "%d dB" % level in got["text"], got["text"][:300])


class FirefoxPage:
    """The few calls the tests make of a Selenium driver, through Firefox's
    own protocol."""

    class Element:
        def __init__(self, firefox, css):
            self.firefox, self.css = firefox, css

        def send_keys(self, text):
            self.firefox.send_file(self.css, text)

        def click(self):
            self.firefox.click(self.css)

    def __init__(self, firefox):
        self.firefox = firefox

    def execute_script(self, source, *args):
        return self.firefox.script(source, *args)

    def find_element(self, by, value):
        return FirefoxPage.Element(self.firefox, "#" + value)


def test_firefox(work):
    """The page in Firefox, opened from disk: a recording with a good and a
    bad program, one of many slices read beside, and a tape written, as
    natively."""
    global skipped
    print("== the page in Firefox (headless), as natively")
    binary = shutil.which("firefox") or shutil.which("firefox-esr")
    if not binary:
        print("  skipped: Firefox is not installed (Debian: firefox-esr)")
        skipped += 1
        return
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from marionette import Firefox
    firefox = Firefox(binary)
    try:
        d = FirefoxPage(firefox)
        firefox.open("file://" + PAGE)
        ok("Firefox: the page opens from disk", "TAPEWREN" in d.execute_script("return document.title"))
        ok("Firefox: WebAssembly SIMD, and nothing said of it",
           d.execute_script("return document.getElementById('no-simd').hidden") is True)
        for name in ("side.wav", "long.wav"):
            if not os.path.exists(os.path.join(work, name)):
                continue
            native = run(CHECK, "--json", "--extract", "firefox-" + name, name, cwd=work)
            got = page_check(d, os.path.join(work, name))
            same = got["json"] is not None and programs(got["json"]) == programs(json.loads(native.stdout))
            ok("Firefox: %s: exit code, programs, statuses, bytes and breaks as native" % name,
               same and got["code"] == native.returncode, got["text"][:300])
            if name == "long.wav":
                ok("Firefox: long.wav: the recovery methods read by instances beside the check",
                   (got["times"] or {}).get("beside") == "read", str(got["times"]))
            folder = os.path.join(work, "firefox-" + name)
            images = sorted(os.listdir(folder))
            alike = [cas for cas in images if got["outputs"].get(cas) is not None and
                     base64.b64decode(got["outputs"][cas]) == open(os.path.join(folder, cas), "rb").read()]
            ok("Firefox: %s: every CAS image as native" % name, images and alike == images,
               "%d of %d" % (len(alike), len(images)))
        r = run(WRITE, "--level2", "--rate", "44100", "--level", "-6", "l2.bas", "firefox-l2.wav", cwd=work)
        got = page_write(d, os.path.join(work, "l2.bas"), "level2", 44100, -6)
        ok("Firefox: l2.bas as level2: the WAV tapewren-write writes", r.returncode == 0 and got["wav"] is not None and
           base64.b64decode(got["wav"]) == open(os.path.join(work, "firefox-l2.wav"), "rb").read(),
           got["err"] or got["text"][:200])
    finally:
        firefox.quit()


def test_bad_files(d, work, good):
    print("== bad files: a message each, and the page goes on")
    open(os.path.join(work, "notes.txt"), "w").write("not a recording at all\n")
    open(os.path.join(work, "empty.wav"), "wb").close()
    whole = open(os.path.join(work, good), "rb").read()
    open(os.path.join(work, "cut.wav"), "wb").write(whole[:30])
    lying = bytearray(whole[:200000])
    at = lying.index(b"data") + 4
    lying[at:at + 4] = struct.pack("<I", 0xFFFFFF00)
    open(os.path.join(work, "lying.wav"), "wb").write(lying)
    big = os.path.join(work, "big.wav")
    with open(big, "wb") as f:
        f.truncate(3 * 1024 ** 3)
    for name in ("notes.txt", "empty.wav", "cut.wav", "lying.wav", "big.wav"):
        native = run(CHECK, "--json", name, cwd=work)
        got = page_check(d, os.path.join(work, name))
        said = got["text"].strip().split("\n", 1)[-1]
        ok(name + ": a message in the page, exit code as native (%d)" % native.returncode,
           got["code"] == native.returncode and len(said) > 10, "%s: %s" % (got["code"], said[:200]))
    got = page_check(d, os.path.join(work, good))
    expected = json.loads(run(CHECK, "--json", good, cwd=work).stdout)
    ok("after them, " + good + " reads as natively", got["json"] is not None and programs(got["json"]) == programs(expected))
    os.remove(big)


def main():
    if not os.path.exists(PAGE):
        print("web: the page is not built: " + PAGE)
        print("web: 0 passed, 1 failed, 0 skipped")
        sys.exit(1)
    test_kernel()
    work = tempfile.mkdtemp(prefix="tapewren-web-")
    d = browser()
    try:
        names = make_recordings(work)
        d.get("file://" + PAGE)
        ok("the page opens from disk with the network off", "TAPEWREN" in d.title, d.title)
        ok("the page finds WebAssembly SIMD in Chromium, and says nothing of it",
           d.execute_script("return document.getElementById('no-simd').hidden") is True)
        html = open(PAGE, encoding="utf-8").read()
        ok("the page asks for nothing from the network", "http://" not in html.split("<script")[0] and
           "src=\"http" not in html and "href=\"http" not in html)
        test_checks(d, work, names)
        test_lossy(d, work)
        test_long(d, work)
        test_writes(d, work)
        test_bad_files(d, work, "side.wav")
        errors = [e for e in d.get_log("browser") if e.get("level") == "SEVERE"] if hasattr(d, "get_log") else []
        ok("no error in the browser's console", not errors, str(errors[:3]))
        d.quit()
        d = None
        test_firefox(work)
    finally:
        if d:
            d.quit()
        shutil.rmtree(work, ignore_errors=True)
    print("web: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
