#!/usr/bin/env python3
"""The page's time: tapewren.html in headless Chromium checks RECORDING as it
would when dropped, RUNS times; prints the median in seconds, and the page's
size. Exits 77 without Chromium, its driver or Selenium.

    page.py PAGE RECORDING RUNS
"""
import os
import shutil
import sys
import time

try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
except ImportError:
    print("page: skipped (no Selenium)")
    sys.exit(77)

page, recording, runs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
chromium, driver = shutil.which("chromium") or shutil.which("google-chrome"), shutil.which("chromedriver")
if not chromium or not driver:
    print("page: skipped (no Chromium or no chromedriver)")
    sys.exit(77)
options = webdriver.ChromeOptions()
options.binary_location = chromium
for flag in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage"):
    options.add_argument(flag)
d = webdriver.Chrome(options=options)
try:
    d.get("file://" + page)
    times = []
    for n in range(runs):
        d.find_element(By.ID, "check-files").send_keys(recording)
        start = time.time()
        while not d.execute_script("return window.tapewren.checks.length > %d" % n):
            time.sleep(0.01)
        times.append(time.time() - start)
        print("  run %.3f s, reading %.3f s of it, %d bytes read" % tuple(
            d.execute_script("const t = window.tapewren.checks[%d].times; return [t.run, t.reading, t.bytes]" % n)))
        code = d.execute_script("return window.tapewren.checks[%d].code" % n)
        if code not in (0, 1):
            print("page: the check failed (exit %s)" % code)
            sys.exit(1)
    times.sort()
    print("%.3f %d" % (times[len(times) // 2], os.path.getsize(page)))
finally:
    d.quit()
