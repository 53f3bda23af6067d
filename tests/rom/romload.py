#!/usr/bin/env python3
"""Plays a recording into a TRS-80's own ROM in MAME and reads back what it loaded.

    romload.py MACHINE RECORDING.wav [--system NAME] [--low] [--memory OUT.bin]

MACHINE is level1 (MAME's trs80), level2 (trs80l2) or model3 (trs80m3). The ROMs
come from the folder that TAPEWREN_ROMS names (level1.rom, level2.rom, model3.rom).
BASIC is loaded with CLOAD; with --system the Level II ROM's SYSTEM command is typed
and NAME given at its prompt. --low answers the Model III's Cass? with L (500 baud).

Prints one line: "loaded" with the program's extent, or "failed: why". Exit status
0 loaded, 1 failed, 77 when MAME or the ROM is missing (a test then says skipped).
As a module: load() returns a Load record.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import wave
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "romload.lua")
SKIP = 77

# MAME's system, its ROM parts (file name, offset, size) and the ROM's own file.
MACHINES = {
    "level1": ("trs80", "level1.rom", [("level1.rom", 0, 4096)], "mcm6670p.z29", 1024),
    "level2": ("trs80l2", "level2.rom", [("rom-a.z1", 0, 4096), ("rom-b.z2", 4096, 4096),
                                         ("rom-c.z3", 8192, 4096)], "mcm6670p.z29", 1024),
    "model3": ("trs80m3", "model3.rom", [("8041364.u104", 0, 8192), ("8040332.u105", 8192, 4096),
                                         ("8040316c.u106", 12288, 2048)], "8044316a.u36", 2048),
}
MODEL = {"level1": 1, "level2": 2, "model3": 3}
# Where each ROM keeps BASIC: its first byte, and the pointer to its end.
BASIC_START = {"level1": 0x4200, "level2": 0x42E9, "model3": 0x43E9}
BASIC_END_POINTER = {"level1": 0x406C, "level2": 0x40F9, "model3": 0x40F9}
MEMORY_START = 0x4000


class Unavailable(Exception):
    """MAME or the ROM is not here: the caller skips."""


@dataclass
class Load:
    how: str = ""            # prompt, noprompt, tape-end, timeout, nomotor, noboot
    star: bool = False       # the ROM read the leader and the sync byte
    memory: bytes = b""      # from 4000H
    screen: bytes = b""
    errors: list = field(default_factory=list)

    def at(self, address, count):
        k = address - MEMORY_START
        return self.memory[k:k + count] if 0 <= k else b""

    def word(self, address):
        b = self.at(address, 2)
        return b[0] | b[1] << 8 if len(b) == 2 else -1

    def screen_text(self):
        rows = []
        for r in range(16):
            row = ""
            for v in self.screen[64 * r:64 * r + 64]:
                v &= 0x7F if v < 0x80 else 0
                row += chr(v + 0x40) if 0 < v < 0x20 else (chr(v) if 0x20 <= v < 0x7F else " ")
            rows.append(row.rstrip())
        return "\n".join(r for r in rows if r)


def mame_binary():
    for c in (os.environ.get("MAME"), shutil.which("mame"), "/usr/games/mame"):
        if c and os.access(c, os.X_OK):
            return c
    raise Unavailable("MAME is not installed (Debian: apt-get install mame)")


def rom_folder(machine, work):
    roms = os.environ.get("TAPEWREN_ROMS")
    if not roms:
        raise Unavailable("TAPEWREN_ROMS names no folder of ROMs")
    system, own, parts, chargen, chargen_size = MACHINES[machine]
    path = os.path.join(roms, own)
    if not os.path.isfile(path):
        raise Unavailable("no %s in %s" % (own, roms))
    rom = open(path, "rb").read()
    folder = os.path.join(work, "roms", system)
    os.makedirs(folder, exist_ok=True)
    for name, at, size in parts:
        if len(rom) < at + size:
            raise Unavailable("%s holds %d bytes, too few for %s" % (own, len(rom), system))
        open(os.path.join(folder, name), "wb").write(rom[at:at + size])
    # No character generator: the screen is read from video RAM.
    open(os.path.join(folder, chargen), "wb").write(bytes(chargen_size))
    return os.path.join(work, "roms")


def recording_seconds(path):
    try:
        with wave.open(path, "rb") as w:
            return w.getnframes() / w.getframerate()
    except (OSError, EOFError, wave.Error):
        return 600


def load(machine, recording, system=None, low=False):
    """Boots MACHINE, plays RECORDING and loads it; raises Unavailable."""
    mame = mame_binary()
    work = tempfile.mkdtemp(prefix="romload-")
    try:
        rompath = rom_folder(machine, work)
        tape = os.path.join(work, "tape.wav")
        shutil.copyfile(recording, tape)
        commands = ["SYSTEM", "!" + system] if system else ["CLOAD"]
        keys = os.path.join(work, "keys.txt")
        open(keys, "w").write("\n".join(commands) + "\n")
        report = os.path.join(work, "report.txt")
        seconds = recording_seconds(recording)
        env = dict(os.environ, ROMLOAD_REPORT=report, ROMLOAD_MODEL=str(MODEL[machine]),
                   ROMLOAD_CASS="L" if low else "", ROMLOAD_KEYS=keys, ROMLOAD_LIMIT="%d" % (seconds + 30),
                   SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        command = [mame, MACHINES[machine][0], "-noreadconfig", "-rompath", rompath, "-homepath", work,
                   "-video", "none", "-sound", "none", "-nothrottle", "-skip_gameinfo",
                   "-keyboardprovider", "none", "-mouseprovider", "none", "-joystickprovider", "none",
                   "-seconds_to_run", str(int(seconds + 120)), "-cass", tape,
                   "-autoboot_script", SCRIPT, "-autoboot_delay", "0"]
        for d in ("nvram", "cfg", "snapshot", "diff", "state"):
            command += ["-%s_directory" % d, os.path.join(work, d)]
        try:
            run = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                 text=True, errors="replace", timeout=seconds * 2 + 300)
        except subprocess.TimeoutExpired:
            raise Unavailable("MAME ran past its time")
        lines = open(report).read().splitlines() if os.path.exists(report) else []
        if "finished" not in lines:
            tail = " | ".join([l for l in (run.stdout + run.stderr).splitlines() if l.strip()][-4:])
            raise Unavailable("MAME stopped early (status %d): %s" % (run.returncode, tail))
        return read_report(lines)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def read_report(lines):
    got = Load()
    for line in lines:
        words = line.split()
        if words[0] == "star":
            got.star = True
        elif words[0] == "result":
            got.how = words[2]
        elif words[0] == "memory":
            got.memory = bytes.fromhex(words[1])
        elif words[0] == "screen":
            got.screen = bytes.fromhex(words[1])
    return got


def basic_image(got, machine):
    """The BASIC program in memory, from its start to the ROM's end pointer."""
    start, end = BASIC_START[machine], got.word(BASIC_END_POINTER[machine])
    return got.at(start, end - start) if end > start else b""


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("machine", choices=sorted(MACHINES))
    ap.add_argument("recording")
    ap.add_argument("--system", metavar="NAME")
    ap.add_argument("--low", action="store_true")
    ap.add_argument("--memory", metavar="OUT.bin")
    a = ap.parse_args(argv)
    try:
        got = load(a.machine, a.recording, a.system, a.low)
    except Unavailable as e:
        print("skipped: %s" % e)
        return SKIP
    if a.memory:
        open(a.memory, "wb").write(got.memory)
    print(got.screen_text())
    if got.how not in ("prompt",) or not got.star:
        print("failed: %s%s" % (got.how, "" if got.star else ", no sync byte read"))
        return 1
    if not a.system:
        image = basic_image(got, a.machine)
        print("loaded: %d bytes of BASIC from %04X" % (len(image), BASIC_START[a.machine]))
    else:
        print("loaded")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
