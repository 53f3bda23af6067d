/*
 * Builds the report page as one string: the program data as JSON between two fixed pieces of HTML,
 * so the page needs no server or second file. Each struct has a writer that appends its fields,
 * and they nest: the page's data calls the file writer, which calls those for programs and views.
 * The script in the tail piece parses that JSON in the browser and does all the drawing. Keys and
 * the order of values inside the short arrays are therefore a contract between the writers and the
 * script, and both sides have to change together. Link paths are worked out separately, from path
 * text alone, without touching the disk.
 */
#include "check/html_report.h"
#include "check/json_text.h"

#include <cstdio>

#include "check/report.h"

namespace {

// A character's position is the six-bit value it stands for: 0 is 'A', 26 is 'a', 52 is '0', 63 is
// '/'. The page decodes with the browser's atob, which expects this order.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into four characters, padding the last group with '=' so the length stays a
// multiple of four. One byte 0x01 gives "AQ=="; no bytes give an empty string, which the page
// decodes to an empty array.
std::string base64(const std::uint8_t* data, std::size_t n) {
    std::string out;
    // The exact final length, with n rounded up to whole groups of three: 4 bytes make 2 groups,
    // so 8 characters.
    out.reserve((n + 2) / 3 * 4);
    for (std::size_t i = 0; i < n; i += 3) {
        // Bytes past the end count as zero and are not read; the tests against n keep a short last
        // group inside the buffer.
        const unsigned a = data[i], b = i + 1 < n ? data[i + 1] : 0, c = i + 2 < n ? data[i + 2] : 0;
        const unsigned v = a << 16 | b << 8 | c;
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        out += i + 1 < n ? kBase64[v >> 6 & 63] : '=';
        out += i + 2 < n ? kBase64[v & 63] : '=';
    }
    return out;
}

// Fixed notation with four decimals, so times keep steps of 0.1 ms: 83.25 becomes "83.2500". JSON
// has no form for infinity or NaN and wants a point as the decimal sign, so the value has to be
// finite and the C numeric locale has to be one that writes a point. snprintf cuts off what would
// not fit the buffer.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// Appends s as a complete JSON string. The callers write no quotes around it, so jsonString has to
// supply them along with the escapes.
void string(std::string& out, const std::string& s) { jsonString(out, s); }

// One zoomed stretch. Cells, bytes and faults go out as bare arrays that the script reads by
// position, which keeps the page small but makes the order of the values matter.
std::string viewJson(const HtmlView& v) {
    std::string out = "{\"from\": ";
    out += number(v.from);
    out += ", \"rate\": ";
    // The script finds the end of the stretch as from plus sample count over rate: 22050 samples
    // at 11025 a second from second 10 end at second 12. It uses the same rate to turn a time on
    // the picture into a sample index.
    out += number(v.rate);
    out += ", \"samples\": \"";
    // The signed samples are passed as raw bytes, and the script extends the sign again: -1
    // travels as 0xFF and comes back as -1. Base64 characters need no JSON escaping, so the quotes
    // are written directly.
    out += base64(reinterpret_cast<const std::uint8_t*>(v.samples.data()), v.samples.size());
    out += "\", \"cells\": [";
    // Each cell is [time, bit], any nonzero bit written as 1. Cells should be in time order: the
    // script takes the cell width from the first two, and writes the bits only where that width is
    // over 10 pixels.
    for (std::size_t i = 0; i < v.cells.size(); ++i) {
        out += i ? ",[" : "[";
        out += number(v.cells[i].at);
        out += v.cells[i].bit ? ",1]" : ",0]";
    }
    out += "], \"bytes\": [";
    // Each byte is [time, label]. Time order matters here too, since the script drops a label that
    // would start before the end of the last one in its row.
    for (std::size_t i = 0; i < v.bytes.size(); ++i) {
        out += i ? ",[" : "[";
        out += number(v.bytes[i].at);
        out += ",";
        string(out, v.bytes[i].label);
        out += "]";
    }
    out += "], \"faults\": [";
    // Each fault is [from, to, text], drawn as a band at least two pixels wide so that a very
    // short one still shows.
    for (std::size_t i = 0; i < v.faults.size(); ++i) {
        out += i ? ",[" : "[";
        out += number(v.faults[i].from);
        out += ",";
        out += number(v.faults[i].to);
        out += ",";
        string(out, v.faults[i].text);
        out += "]";
    }
    out += "], \"mark\": ";
    // The script centres its zoom here when a program with this view is clicked, showing 0.12
    // seconds to either side.
    out += number(v.mark);
    out += ", \"markText\": ";
    string(out, v.markText);
    return out + "}";
}

// One row of the page's table with what a click on it needs. The number also goes into the row's
// element id, so it has to be unique within its file.
std::string programJson(const HtmlProgram& p) {
    std::string out = "{\"number\": ";
    out += std::to_string(p.number);
    out += ", \"place\": ";
    string(out, p.place);
    out += ", \"speed\": ";
    string(out, p.speed);
    out += ", \"kind\": ";
    string(out, p.kind);
    out += ", \"line\": ";
    string(out, p.line);
    out += p.good ? ", \"good\": true" : ", \"good\": false";
    out += ", \"from\": ";
    out += number(p.from);
    out += ", \"to\": ";
    out += number(p.to);
    out += ", \"breakAt\": ";
    // A negative value, such as the default -1, means no break: the script tests for >= 0, so a
    // break at second 0 still counts.
    out += number(p.breakAt);
    out += ", \"breakText\": ";
    string(out, p.breakText);
    out += ", \"view\": ";
    // An index into the views of the same file, not a copy, so several programs can share one
    // view. With -1 a click zooms to the program's own span, half a second wider at each end.
    out += std::to_string(p.view);
    out += ", \"listing\": [";
    // Each line is [text, marked]. The script scrolls the listing to the first marked line, so the
    // lines have to stay in listing order.
    for (std::size_t i = 0; i < p.listing.size(); ++i) {
        out += i ? "," : "";
        out += "[";
        string(out, p.listing[i].text);
        out += p.listing[i].marked ? ",1]" : ",0]";
    }
    return out + "]}";
}

// One recording with all that is drawn or listed for it. Empty vectors become empty arrays, which
// the script's loops pass over.
std::string fileJson(const HtmlFile& f) {
    std::string out = "{\"name\": ";
    string(out, f.name);
    out += ", \"summary\": ";
    string(out, f.summary);
    out += ", \"seconds\": ";
    // The script divides this by the number of levels to get the width of a column: 2700 seconds
    // over 135000 levels is 0.02 seconds each. The levels therefore have to cover the whole length
    // evenly.
    out += number(f.seconds);
    out += ", \"levels\": \"";
    // Read back unsigned, 0 to 255, unlike the samples of a view.
    out += base64(f.levels.data(), f.levels.size());
    out += "\", \"programs\": [";
    for (std::size_t i = 0; i < f.programs.size(); ++i) {
        out += i ? ",\n" : "\n";
        out += programJson(f.programs[i]);
    }
    out += "], \"unread\": [";
    // Each stretch is [from, to], drawn as a grey band in the same strip as the programs.
    for (std::size_t i = 0; i < f.unread.size(); ++i) {
        out += i ? ",[" : "[";
        out += number(f.unread[i].from);
        out += ",";
        out += number(f.unread[i].to);
        out += "]";
    }
    out += "], \"views\": [";
    // Written in vector order, with none left out, because the programs refer to views by index.
    for (std::size_t i = 0; i < f.views.size(); ++i) {
        out += i ? ",\n" : "\n";
        out += viewJson(f.views[i]);
    }
    out += "], \"files\": [";
    // Each entry is [name, href]; the script leaves out the whole list when there is none.
    for (std::size_t i = 0; i < f.files.size(); ++i) {
        out += i ? ",[" : "[";
        string(out, f.files[i].name);
        out += ",";
        string(out, f.files[i].href);
        out += "]";
    }
    return out + "]}";
}

// In a <script> element's text, "</" would end it.
std::string scriptSafe(std::string s) {
    // JSON reads "\/" as a plain "/", so "</b" goes into the page as "<\/b" and parses back to
    // "</b". The structure of the JSON has no "<" of its own, so only text inside strings is
    // changed. Stepping on by 3 passes the whole replacement.
    for (std::size_t at = 0; (at = s.find("</", at)) != std::string::npos; at += 3) s.replace(at, 2, "<\\/");
    return s;
}

// Ends inside an open script element whose type is JSON, so the browser keeps the data as text
// instead of running it. The tail looks up the ids "files" and "data" set here. The PAGE delimiter
// lets the text hold quotes and parentheses freely.
const char kPageHead[] = R"PAGE(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>tapewren-check report</title>
<style>
body{font:14px/1.4 sans-serif;margin:1em 2em;color:#222}
h2{margin:1.2em 0 .2em;font-size:1.15em}
.summary{margin:0 0 .5em}
canvas{width:100%;height:240px;border:1px solid #bbb;cursor:grab;display:block}
.tools{margin:.3em 0}
table{border-collapse:collapse;margin:.6em 0}
td,th{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}
tr.program{cursor:pointer}
tr.program:hover{background:#eef}
td.good{color:#1e7040;font-weight:bold}
td.bad{color:#c00000;font-weight:bold}
.detail{font-family:monospace;white-space:pre-wrap;margin:.4em 0;min-height:1.4em}
.listing{font-family:monospace;white-space:pre;max-height:16em;overflow:auto;border:1px solid #ddd;padding:.3em}
.listing .marked{background:#ffd0d0}
</style></head><body>
<h1>tapewren-check report</h1>
<p>Drag the picture to move along the side, turn the wheel to zoom (down to the samples around each break and fault), double-click for the whole side. Click a program to see where it breaks.</p>
<div id="files"></div>
<script type="application/json" id="data">)PAGE";

// Closes the data element, then builds a section per file. Each section keeps its time window in
// st; zoom() holds the window to at least 2 ms, moves it back inside the recording where it fits,
// and redraws. draw() shows samples when the window spans 6 seconds or less and a view overlaps
// it, preferring one that covers it whole; otherwise it shows the side's level. Data text goes in
// through textContent or the canvas, so a "<" in a name stays a character. window.tapewren exposes
// each section's state and functions to other scripts.
const char kPageTail[] = R"PAGE(</script>
<script>
"use strict";
const D = JSON.parse(document.getElementById("data").textContent);
function bytesOf(s, signed) {
  const b = atob(s), a = signed ? new Int8Array(b.length) : new Uint8Array(b.length);
  for (let i = 0; i < b.length; i++) a[i] = signed ? (b.charCodeAt(i) << 24) >> 24 : b.charCodeAt(i);
  return a;
}
// m:ss with as many decimals as the scale asks for.
function timeText(t, step) {
  const d = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : 3;
  const m = Math.floor(t / 60 + 1e-9);
  let s = (t - 60 * m).toFixed(d);
  if (parseFloat(s) < 10) s = "0" + s;
  return m + ":" + s;
}
function el(tag, attrs, text) {
  const e = document.createElement(tag);
  for (const k in attrs || {}) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
window.tapewren = [];
D.files.forEach(function (f, fi) {
  const levels = bytesOf(f.levels, false);
  f.views.forEach(function (v) { v.s = bytesOf(v.samples, true); v.to = v.from + v.s.length / v.rate; });
  const sec = el("section", {id: "file" + fi});
  sec.appendChild(el("h2", {}, f.name));
  sec.appendChild(el("p", {class: "summary"}, f.summary));
  const cv = el("canvas", {width: 1200, height: 240});
  sec.appendChild(cv);
  const tools = el("div", {class: "tools"});
  const whole = el("button", {}, "whole side");
  tools.appendChild(whole);
  const where = el("span", {class: "where"}, "");
  tools.appendChild(where);
  sec.appendChild(tools);
  const detail = el("div", {class: "detail"}, "");
  sec.appendChild(detail);
  const table = el("table");
  const head = el("tr");
  ["#", "place", "speed", "kind", "status", "breaks at", "the report's words"].forEach(function (h) { head.appendChild(el("th", {}, h)); });
  table.appendChild(head);
  sec.appendChild(table);
  const listing = el("div", {class: "listing"});
  sec.appendChild(listing);
  if (f.files.length) {
    sec.appendChild(el("p", {}, "Files extracted:"));
    const ul = el("ul");
    f.files.forEach(function (x) { const li = el("li"); li.appendChild(el("a", {href: x[1]}, x[0])); ul.appendChild(li); });
    sec.appendChild(ul);
  }
  document.getElementById("files").appendChild(sec);
  const ctx = cv.getContext("2d");
  const st = {t0: 0, t1: Math.max(f.seconds, 0.01), program: null, mode: "side", labels: []};
  const axis = 22, top = 20;
  function x(t, W) { return (t - st.t0) / (st.t1 - st.t0) * W; }
  function viewFor() {
    if (st.t1 - st.t0 > 6) return null;
    for (const v of f.views) if (v.from <= st.t0 + 1e-6 && st.t1 <= v.to + 1e-6) return v;
    for (const v of f.views) if (v.from < st.t1 && st.t0 < v.to) return v;
    return null;
  }
  // Text at x, only where it keeps clear of the last one in its row.
  function label(rows, row, text, px, y, W, color) {
    const w = ctx.measureText(text).width;
    const at = Math.min(Math.max(px, 0), W - w);
    if (at < (rows[row] || -1e9) + 4) return false;
    ctx.fillStyle = color;
    ctx.fillText(text, at, y);
    rows[row] = at + w;
    st.labels.push({text: text, x: at, y: y, w: w});
    return true;
  }
  function draw() {
    const W = cv.width = Math.max(300, cv.clientWidth || 1200), H = cv.height = 240;
    st.labels = [];  // what is written on the picture, where: so it can be read back
    ctx.fillStyle = "#fff"; ctx.fillRect(0, 0, W, H);
    ctx.font = "11px sans-serif";
    const mid = top + (H - axis - top) / 2, half = (H - axis - top) / 2 - 4;
    const v = viewFor();
    st.mode = v ? "samples" : "side";
    if (v) {
      // The samples: each column's lowest and highest.
      ctx.strokeStyle = "#1f4e9c"; ctx.beginPath();
      for (let px = 0; px < W; px++) {
        const a = Math.floor((st.t0 + (st.t1 - st.t0) * px / W - v.from) * v.rate);
        const b = Math.max(a + 1, Math.floor((st.t0 + (st.t1 - st.t0) * (px + 1) / W - v.from) * v.rate));
        let lo = 127, hi = -128;
        for (let i = Math.max(0, a); i < Math.min(v.s.length, b); i++) { lo = Math.min(lo, v.s[i]); hi = Math.max(hi, v.s[i]); }
        if (lo > hi) continue;
        ctx.moveTo(px + 0.5, mid - hi / 128 * half); ctx.lineTo(px + 0.5, mid - lo / 128 * half + 1);
      }
      ctx.stroke();
      const rows = [];
      // Faults: a band each, its words where they fit.
      for (const m of v.faults) {
        if (m[1] < st.t0 || m[0] > st.t1) continue;
        const a = x(m[0], W), b = Math.max(a + 2, x(m[1], W));
        ctx.fillStyle = "rgba(220,0,0,0.15)"; ctx.fillRect(a, top, b - a, H - axis - top);
        label(rows, 2, m[2], a, H - axis - 4, W, "#a00000");
      }
      // Cells: a tick at each clock pulse, its bit where there is room.
      const cellPx = v.cells.length > 1 ? (v.cells[1][0] - v.cells[0][0]) / (st.t1 - st.t0) * W : 0;
      for (const c of v.cells) {
        if (c[0] < st.t0 || c[0] > st.t1) continue;
        const px = x(c[0], W);
        ctx.fillStyle = "#bbb"; ctx.fillRect(px, top, 1, H - axis - top);
        if (cellPx > 10) label(rows, 1, String(c[1]), px + 2, top + 26, W, c[1] ? "#000" : "#777");
      }
      for (const b of v.bytes) if (b[0] >= st.t0 && b[0] <= st.t1) label(rows, 0, b[1], x(b[0], W) + 2, top + 12, W, "#333");
      if (v.mark >= st.t0 && v.mark <= st.t1) {
        ctx.fillStyle = "#d00000"; ctx.fillRect(x(v.mark, W) - 1, 0, 3, H - axis);
        label(rows, 3, v.markText, x(v.mark, W) + 4, 12, W, "#d00000");
      }
    } else {
      // The side's level: each pixel the highest of its columns.
      const n = levels.length, per = f.seconds / Math.max(n, 1);
      ctx.fillStyle = "#666";
      for (let px = 0; px < W; px++) {
        const a = Math.floor((st.t0 + (st.t1 - st.t0) * px / W) / per), b = Math.max(a + 1, Math.floor((st.t0 + (st.t1 - st.t0) * (px + 1) / W) / per));
        let hi = 0;
        for (let i = Math.max(0, a); i < Math.min(n, b); i++) hi = Math.max(hi, levels[i]);
        const h = hi / 255 * half;
        ctx.fillRect(px, mid - h, 1, 2 * h + 1);
      }
      const rows = [];
      const bands = f.programs.map(function (p) { return [p.from, p.to, p.good ? "#2e8b57" : "#d00000", String(p.number) + " " + p.kind, p.breakAt]; })
        .concat(f.unread.map(function (u) { return [u[0], u[1], "#999", "unread", -1]; }));
      for (const b of bands) {
        if (b[1] < st.t0 || b[0] > st.t1) continue;
        const a = x(b[0], W), e = Math.max(a + 2, x(b[1], W));
        ctx.fillStyle = b[2]; ctx.fillRect(a, 2, e - a, top - 6);
        // The band's label only where it fits in the band.
        if (ctx.measureText(b[3]).width + 4 < e - a) { ctx.fillStyle = "#fff"; ctx.fillText(b[3], a + 2, top - 7); }
        if (b[4] >= st.t0 && b[4] <= st.t1) { ctx.fillStyle = "#d00000"; ctx.fillRect(x(b[4], W) - 1, top, 3, H - axis - top); }
      }
    }
    // The time axis: ticks and text that follow the scale.
    const span = st.t1 - st.t0, steps = [0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800];
    let step = steps[steps.length - 1];
    for (const s of steps) if (span / s <= W / 110) { step = s; break; }
    ctx.fillStyle = "#000"; ctx.fillRect(0, H - axis, W, 1);
    const rows = [];
    for (let t = Math.ceil(st.t0 / step) * step; t <= st.t1; t += step) {
      const px = x(t, W);
      ctx.fillRect(px, H - axis, 1, 5);
      label(rows, 0, timeText(t, step), px + 2, H - 6, W, "#000");
    }
    where.textContent = " " + timeText(st.t0, step) + " to " + timeText(st.t1, step) + (v ? ", samples" : ", the side's level");
  }
  function zoom(t0, t1) {
    const min = 0.002, len = Math.max(min, t1 - t0);
    st.t0 = Math.max(0, t0); st.t1 = st.t0 + len;
    if (st.t1 > f.seconds && f.seconds > len) { st.t1 = f.seconds; st.t0 = st.t1 - len; }
    draw();
  }
  cv.addEventListener("wheel", function (e) {
    e.preventDefault();
    const r = cv.getBoundingClientRect(), at = st.t0 + (st.t1 - st.t0) * (e.clientX - r.left) / r.width;
    const k = e.deltaY > 0 ? 1.5 : 1 / 1.5;
    zoom(at - (at - st.t0) * k, at + (st.t1 - at) * k);
  }, {passive: false});
  let drag = null;
  cv.addEventListener("mousedown", function (e) { drag = {x: e.clientX, t0: st.t0, t1: st.t1}; });
  window.addEventListener("mouseup", function () { drag = null; });
  window.addEventListener("mousemove", function (e) {
    if (!drag) return;
    const dt = (e.clientX - drag.x) / cv.getBoundingClientRect().width * (drag.t1 - drag.t0);
    zoom(drag.t0 - dt, drag.t1 - dt);
  });
  cv.addEventListener("dblclick", function () { zoom(0, f.seconds); });
  whole.addEventListener("click", function () { zoom(0, f.seconds); });
  function show(p) {
    st.program = p.number;
    detail.textContent = "Program " + p.number + ": " + p.line + (p.breakAt >= 0 ? "\nBreaks at " + timeText(p.breakAt, 0.001) + ": " + p.breakText : "");
    listing.textContent = "";
    let first = null;
    for (const l of p.listing) {
      const d = el("div", l[1] ? {class: "marked"} : {}, l[0]);
      listing.appendChild(d);
      if (l[1] && !first) first = d;
    }
    if (first) listing.scrollTop = first.offsetTop - listing.offsetTop - 20;
    if (p.view >= 0) {
      const v = f.views[p.view];
      zoom(v.mark - 0.12, v.mark + 0.12);
    } else {
      zoom(p.from - 0.5, p.to + 0.5);
    }
  }
  f.programs.forEach(function (p) {
    const tr = el("tr", {class: "program", id: "program-" + fi + "-" + p.number});
    [String(p.number), p.place, p.speed, p.kind].forEach(function (t) { tr.appendChild(el("td", {}, t)); });
    tr.appendChild(el("td", {class: p.good ? "good" : "bad"}, p.good ? "good" : "bad"));
    tr.appendChild(el("td", {}, p.breakAt >= 0 ? timeText(p.breakAt, 0.001) : ""));
    tr.appendChild(el("td", {}, p.line));
    tr.addEventListener("click", function () { show(p); });
    table.appendChild(tr);
  });
  window.addEventListener("resize", draw);
  window.tapewren.push({state: st, zoom: zoom, draw: draw, show: show});
  draw();
});
</script></body></html>
)PAGE";

}  // namespace

// Joins head, data and tail in that order; the head leaves an element open that the tail closes.
// With no files the data is {"files": []} and the page shows just its heading and introduction.
std::string htmlReport(const std::vector<HtmlFile>& files) {
    std::string data = "{\"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
        data += i ? ",\n" : "\n";
        data += fileJson(files[i]);
    }
    data += "]}";
    std::string page = kPageHead;
    // Only the data is escaped. The fixed pieces hold real closing tags that have to stay as they
    // are.
    page += scriptSafe(data);
    page += kPageTail;
    return page;
}

// Works on the text of the paths alone. For the page "reports/new/page.html", folder "out" and
// name "a.txt" it climbs two folders and gives "../../out/a.txt".
std::string htmlLink(const std::string& htmlPath, const std::string& folder, const std::string& name) {
    // Takes a leading slash of either kind, or a colon as second character as in "C:\out", for an
    // absolute path. The size tests come first, so an empty path is simply not absolute.
    const auto absolute = [](const std::string& p) {
        return (!p.empty() && (p[0] == '/' || p[0] == '\\')) || (p.size() > 1 && p[1] == ':');
    };
    // Adds a separator only when the folder lacks one: "out" and "out/" both give "out/a.txt". The
    // empty test also guards back(), which must not be called on an empty string.
    std::string inFolder = folder.empty() ? name : folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "/") + name;
    if (absolute(folder) || absolute(htmlPath)) return inFolder;
    // Up from the page's folder to where both were named from.
    std::string up;
    std::size_t start = 0;
    // Each pass takes the piece before the next separator, of either kind. The page's own file
    // name has no separator after it, so it is never counted; a bare "page.html" gives no climb at
    // all.
    for (std::size_t at; (at = htmlPath.find_first_of("/\\", start)) != std::string::npos; start = at + 1) {
        const std::string part = htmlPath.substr(start, at - start);
        // Empty pieces from doubled separators and "." go down no level, so they need no step back
        // up: "./a//page.html" gives a single "../".
        if (part.empty() || part == ".") continue;
        up += "../";
    }
    return up + inFolder;
}
