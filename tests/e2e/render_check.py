# Checks a picture as a browser drew it: the PNG holds each colour asked
# for, and dark text where the SVG puts its time axis.
#   render_check.py PICTURE.svg PICTURE.png RRGGBB...
import os
import sys
import xml.etree.ElementTree as E

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import pixels  # noqa: E402


svg, png, colours = sys.argv[1], sys.argv[2], sys.argv[3:]
rows = pixels(png)
seen = set(p for r in rows for p in r)
for c in colours:
    want = tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))
    assert any(all(abs(a - b) <= 8 for a, b in zip(p, want)) for p in seen), 'colour %s not drawn' % c
ns = '{http://www.w3.org/2000/svg}'
axis = [t for t in E.parse(svg).getroot().iter(ns + 'text') if t.get('class') == 'axis']
assert axis, 'no time axis'
y = int(float(axis[0].get('y')))
dark = sum(1 for r in rows[y - 11:y + 2] for p in r if max(p) < 110)
assert dark > 50, 'the time axis shows no text (%d dark pixels)' % dark
