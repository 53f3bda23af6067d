"""A small client of Firefox's own remote protocol (Marionette), enough to
drive the page as Selenium drives Chromium: open it, give an input a file,
run a script. Debian packages Firefox but not geckodriver; Firefox speaks
this protocol itself.

    m = Firefox("/usr/bin/firefox")
    m.open("file:///tmp/page.html"); m.send_file("#input", path); m.script("return 1")
"""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time


class Firefox:
    def __init__(self, binary, port=2829, seconds=60):
        self.profile = tempfile.mkdtemp(prefix="tapewren-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            prefs.write('user_pref("marionette.port", %d);\n' % port)
            # Nothing from the network: the page must need none.
            prefs.write('user_pref("network.proxy.type", 1);\n')
            prefs.write('user_pref("network.proxy.http", "127.0.0.1");\n')
            prefs.write('user_pref("network.proxy.http_port", 9);\n')
            prefs.write('user_pref("network.proxy.ssl", "127.0.0.1");\n')
            prefs.write('user_pref("network.proxy.ssl_port", 9);\n')
        self.process = subprocess.Popen([binary, "--marionette", "--headless", "--no-remote", "-profile", self.profile],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + seconds
        while True:
            try:
                self.socket = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.time() > end or self.process.poll() is not None:
                    self.quit()
                    raise RuntimeError("Firefox did not open its remote port")
                time.sleep(0.2)
        self.socket.settimeout(600)
        self.pending = b""
        self.last = 0
        self.receive()  # its greeting
        self.call("WebDriver:NewSession", {"capabilities": {}})

    def receive(self):
        # Each message is its length in digits, a colon, and that much JSON.
        while b":" not in self.pending:
            self.pending += self.socket.recv(65536)
        length, rest = self.pending.split(b":", 1)
        length = int(length)
        while len(rest) < length:
            rest += self.socket.recv(1 << 20)
        self.pending = rest[length:]
        return json.loads(rest[:length])

    def call(self, command, parameters):
        self.last += 1
        data = json.dumps([0, self.last, command, parameters]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            message = self.receive()
            if message[0] == 1 and message[1] == self.last:
                if message[2]:
                    raise RuntimeError("%s: %s" % (command, message[2]))
                return message[3]

    def open(self, url):
        self.call("WebDriver:Navigate", {"url": url})

    def script(self, source, *args):
        return self.call("WebDriver:ExecuteScript", {"script": source, "args": list(args)}).get("value")

    def click(self, css):
        self.call("WebDriver:ElementClick", {"id": self.element(css)})

    def element(self, css):
        found = self.call("WebDriver:FindElement", {"using": "css selector", "value": css})["value"]
        return list(found.values())[0]

    def send_file(self, css, path):
        self.call("WebDriver:ElementSendKeys", {"id": self.element(css), "text": path})

    def quit(self):
        try:
            self.call("Marionette:Quit", {})
        except Exception:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)
