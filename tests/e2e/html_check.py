# Opens a report page in Debian's Chromium through Selenium, as a user
# would: no error in the console; a click on the bad program zooms to its
# samples around the break, the detail names the break's byte and line and
# the picture writes the bytes there with their index and line; the colours of the samples,
# the break and the fault are drawn; the whole side shows the bad band;
# the extracted image is linked where it lies. Exits 77 when Selenium or
# the driver is not there.
#   html_check.py PAGE.html SHOT.png
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import pixels  # noqa: E402

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    print('skipped: python3-selenium is not installed')
    sys.exit(77)
driver_path = next((p for p in ('/usr/bin/chromedriver', '/usr/lib/chromium/chromedriver') if os.path.exists(p)), None)
if not driver_path:
    print('skipped: chromium-driver is not installed')
    sys.exit(77)

page, shot = os.path.abspath(sys.argv[1]), sys.argv[2]
options = Options()
for a in ('--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=1400,1000'):
    options.add_argument(a)
options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
browser = webdriver.Chrome(service=Service(driver_path), options=options)
try:
    browser.get('file://' + page)
    time.sleep(0.3)
    errors = [e for e in browser.get_log('browser') if e['level'] == 'SEVERE']
    assert not errors, errors
    state = lambda: browser.execute_script('return window.tapewren[0].state')
    assert state()['mode'] == 'side', state()

    bad = [r for r in browser.find_elements(By.CSS_SELECTOR, '#file0 tr.program') if 'bad' in r.text]
    assert bad, 'no bad program in the table'
    bad[0].click()
    time.sleep(0.3)
    s = state()
    assert s['mode'] == 'samples', s
    detail = browser.find_element(By.CSS_SELECTOR, '#file0 .detail').text
    m = re.search(r'Breaks at (\d+):(\d+\.\d+): .*\(byte ([\d,]+), line (\d+)\)', detail)
    assert m, detail
    at = int(m.group(1)) * 60 + float(m.group(2))
    byte, line = int(m.group(3).replace(',', '')), m.group(4)
    assert s['t0'] <= at <= s['t1'], (s['t0'], at, s['t1'])
    drawn = [l['text'] for l in s['labels']]
    # The bytes just before the break, each with its index and line.
    near = [t for t in drawn if re.search(r'#(\d+) line \d+$', t) and abs(int(re.search(r'#(\d+)', t).group(1)) - byte) <= 4]
    assert len(near) >= 2, 'no bytes near byte %d drawn: %s' % (byte, drawn)
    assert any(t.startswith('breaks here') for t in drawn), drawn
    # No two labels in the picture overlap, and none leaves it.
    boxes = s['labels']
    for i, a in enumerate(boxes):
        assert a['x'] >= 0 and a['x'] + a['w'] <= 1400, a
        for b in boxes[i + 1:]:
            assert not (abs(a['y'] - b['y']) < 10 and a['x'] < b['x'] + b['w'] and b['x'] < a['x'] + a['w']), (a, b)
    browser.save_screenshot(shot)
    seen = set(p for r in pixels(shot) for p in r)
    def drawn_colour(rgb):
        want = tuple(int(rgb[i:i + 2], 16) for i in (0, 2, 4))
        return any(all(abs(a - b) <= 10 for a, b in zip(p, want)) for p in seen)
    # The samples, the break's line, the fault's shade, the bad status.
    for c in ('1f4e9c', 'd00000', 'f9dbdb', 'c00000'):
        assert drawn_colour(c), 'colour %s not drawn' % c

    browser.find_element(By.CSS_SELECTOR, '#file0 .tools button').click()
    time.sleep(0.2)
    assert state()['mode'] == 'side', state()
    links = [a.get_attribute('href') for a in browser.find_elements(By.CSS_SELECTOR, '#file0 a')]
    cas = [h for h in links if h.endswith('-bad.cas')]
    assert cas and os.path.exists(cas[0][len('file://'):]), links
    print('the page opens, zooms to the break at %s, byte %d, line %s' % (m.group(1) + ':' + m.group(2), byte, line))
finally:
    browser.quit()
