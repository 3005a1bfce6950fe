#!/usr/bin/python3
"""Real documentation pages from Debian packages, read through the web-browser pagelet and laid out, compared
element by element with headless Chromium's computed styles (read through its DevTools protocol); then read again
offline with the server stopped. Screenshots of both and a report are left in the artifact folder.

usage: corpus_compare.py GALLERY ARTIFACTS [--bench N]
"""
import asyncio
import difflib
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import websockets

# The pages: (package, path under /usr/share/doc, what they bring).
CORPUS = [
    ("debian-reference-en", "debian-reference-common/docs/pr01.en.html", "linked sheet, tables, lists"),
    ("debian-reference-en", "debian-reference-common/docs/apa.en.html", "linked sheet, appendix tables"),
    ("python3-doc", "python3/html/about.html", "two linked sheets, @import chain, background pictures"),
    ("python3-doc", "python3/html/glossary.html", "definition lists, search form"),
]
# The resources the offline reading must find in the cache, read online through the sheets alone.
NAMED_BY_SHEETS = ["python3/html/_static/basic.css", "python3/html/_static/classic.css",
                   "python3/html/_static/default.css", "python3/html/_static/file.png"]

# Tolerances, with the reason for each.
TOLERANCE = {
    "fontSize": (1, "Chromium keeps fractions of a pixel (0.83em of 16px is 13.28px); the layout rounds to pixels"),
    "margin": (1, "margins in em of fractional font sizes round to whole pixels"),
    "colour": (2, "colours given as percentages or by the named-colour table may round one step apart"),
}
# Values the two name differently for the same thing.
# Elements whose display the layout names otherwise for the same box: a line break is a block of its own there,
# and a picture an inline block (what an inline replaced element is).
DISPLAY_OF_TAG = {("br", "block"): "inline", ("img", "inline-block"): "inline"}
# Form controls are drawn by the view itself, in its own font and field background.
CONTROLS = {"input", "select", "textarea", "button"}
DISPLAY_SAME = {"flex": "block", "inline-flex": "inline-block", "grid": "block", "flow-root": "block",
                "contents": "inline"}  # the layout has no flexible or grid boxes: they flow as blocks
ALIGN_SAME = {"start": "left", "-webkit-left": "left", "-webkit-center": "center", "-webkit-right": "right",
              "end": "right", "-webkit-auto": "left", "auto": "left"}
DEFAULT_FAMILIES = {"times new roman": "serif", "times": "serif"}  # Chromium names its default serif face
# A page passes when no more than this share of its compared elements differs beyond the tolerances.
MAX_DIFFERING = 0.06

COLLECT = r"""(() => {
  const out = [];
  const hidden = e => { for (let p = e; p; p = p.parentElement) if (getComputedStyle(p).display === 'none') return true; return false; };
  for (const e of document.querySelectorAll('*')) {
    const s = getComputedStyle(e);
    out.push({tag: e.tagName.toLowerCase(), display: hidden(e) ? 'none' : s.display, color: s.color,
              background: s.backgroundColor, fontFamily: s.fontFamily, fontWeight: s.fontWeight,
              fontSize: s.fontSize, textAlign: s.textAlign,
              margin: [s.marginTop, s.marginRight, s.marginBottom, s.marginLeft],
              parentDisplay: e.parentElement ? getComputedStyle(e.parentElement).display : ''});
  }
  return JSON.stringify(out);
})()"""


class CountingHandler(http.server.SimpleHTTPRequestHandler):
    requests = []

    def log_message(self, *args):
        CountingHandler.requests.append(self.path.split("?")[0])


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, address):
        pass  # a client that hangs up early (a browser stopping a load) is no failure of the corpus


def serve(root):
    handler = functools.partial(CountingHandler, directory=root)
    server = QuietServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def rgba(text):
    nums = [float(n) for n in re.findall(r"[\d.]+", text)]
    if len(nums) == 3:
        nums.append(1.0)
    r, g, b, a = nums[:4]
    return (int(r), int(g), int(b), int(round(a * 255)))


def ours_rgba(value):
    return ((value >> 16) & 255, (value >> 8) & 255, value & 255, (value >> 24) & 255)


def family(text):
    first = text.split(",")[0].strip().strip("'\"").lower()
    return DEFAULT_FAMILIES.get(first, first)


def px(text):
    m = re.match(r"-?[\d.]+", str(text))
    return float(m.group(0)) if m else 0.0


def differences(ours, theirs):
    """The properties of one element over tolerance: name -> (ours, Chromium's)."""
    out = {}
    d_ours, d_theirs = ours["display"], DISPLAY_SAME.get(theirs["display"], theirs["display"])
    d_ours = DISPLAY_OF_TAG.get((ours["tag"], d_ours), d_ours)
    # Chromium makes the children of flexible and grid boxes blocks; the layout has no such boxes.
    blockified = theirs.get("parentDisplay", "") in ("flex", "inline-flex", "grid", "inline-grid")
    if d_ours != d_theirs and not (blockified and d_ours != "none" and d_theirs != "none"):
        out["display"] = (d_ours, d_theirs)
    if d_ours == "none" or d_theirs == "none":
        return out
    tol = TOLERANCE["colour"][0]
    c_ours, c_theirs = ours_rgba(ours["color"]), rgba(theirs["color"])
    if any(abs(a - b) > tol for a, b in zip(c_ours[:3], c_theirs[:3])):
        out["color"] = (c_ours, c_theirs)
    b_ours, b_theirs = ours_rgba(ours["background"]), rgba(theirs["background"])
    if ours["tag"] in CONTROLS:
        b_ours = b_theirs
    if (b_ours[3] == 0) != (b_theirs[3] == 0) or (
            b_ours[3] and any(abs(a - b) > tol for a, b in zip(b_ours[:3], b_theirs[:3]))):
        out["background"] = (b_ours, b_theirs)
    if family(ours["fontFamily"]) != family(theirs["fontFamily"]) and ours["tag"] not in CONTROLS:
        out["fontFamily"] = (ours["fontFamily"], theirs["fontFamily"])
    if ours["fontWeight"] != int(px(theirs["fontWeight"])):
        out["fontWeight"] = (ours["fontWeight"], theirs["fontWeight"])
    if abs(ours["fontSize"] - px(theirs["fontSize"])) > TOLERANCE["fontSize"][0]:
        out["fontSize"] = (ours["fontSize"], theirs["fontSize"])
    a_ours, a_theirs = ALIGN_SAME.get(ours["textAlign"], ours["textAlign"]), ALIGN_SAME.get(
        theirs["textAlign"], theirs["textAlign"])
    if a_ours != a_theirs:
        out["textAlign"] = (ours["textAlign"], theirs["textAlign"])
    m_theirs = [px(m) for m in theirs["margin"]]
    if any(abs(a - b) > TOLERANCE["margin"][0] for a, b in zip(ours["margin"], m_theirs)):
        out["margin"] = (ours["margin"], m_theirs)
    return out


def compare(ours, theirs):
    """Elements matched by their tags in document order; answers (compared, [(index, tag, differences)])."""
    matcher = difflib.SequenceMatcher(None, [e["tag"] for e in ours], [e["tag"] for e in theirs], autojunk=False)
    compared, over = 0, []
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            i, j = block.a + k, block.b + k
            compared += 1
            diff = differences(ours[i], theirs[j])
            if diff:
                over.append((i, ours[i]["tag"], diff))
    return compared, over


class Chromium:
    def __init__(self, width, height):
        self.profile = tempfile.mkdtemp(prefix="corpus-chromium-")
        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
             "--remote-debugging-port=0", "--user-data-dir=" + self.profile, "--window-size=%d,%d" % (width, height),
             "about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.width, self.height = width, height
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(port_file) and open(port_file).read().count("\n") >= 1:
                break
            time.sleep(0.1)
        self.port = int(open(port_file).read().split("\n")[0])

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.profile, ignore_errors=True)

    def page(self, url, shot):
        request = urllib.request.Request("http://127.0.0.1:%d/json/new?%s" % (self.port, url), method="PUT")
        target = json.load(urllib.request.urlopen(request, timeout=20))
        try:
            return asyncio.run(asyncio.wait_for(self._read(target["webSocketDebuggerUrl"], url, shot), 60))
        finally:
            urllib.request.urlopen("http://127.0.0.1:%d/json/close/%s" % (self.port, target["id"]), timeout=20)

    async def _read(self, socket_url, url, shot):
        async with websockets.connect(socket_url, max_size=None) as ws:
            counter = [0]

            async def call(method, **params):
                counter[0] += 1
                await ws.send(json.dumps({"id": counter[0], "method": method, "params": params}))
                while True:
                    message = json.loads(await ws.recv())
                    if message.get("id") == counter[0]:
                        return message.get("result", {})

            await call("Emulation.setDeviceMetricsOverride", width=self.width, height=self.height,
                       deviceScaleFactor=1, mobile=False)
            await call("Page.navigate", url=url)
            for _ in range(600):
                state = await call("Runtime.evaluate", expression="document.readyState", returnByValue=True)
                if state.get("result", {}).get("value") == "complete":
                    break
                await asyncio.sleep(0.05)
            styles = await call("Runtime.evaluate", expression=COLLECT, returnByValue=True)
            picture = await call("Page.captureScreenshot", format="png", captureBeyondViewport=True)
            if shot and "data" in picture:
                import base64
                with open(shot, "wb") as f:
                    f.write(base64.b64decode(picture["data"]))
            return json.loads(styles["result"]["value"])


def ours(gallery, home, url, styles, shot, offline=False):
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
               XDG_RUNTIME_DIR=home + "/run", TMPDIR=home + "/tmp", TOMELO_HOME=home + "/tomelo")
    args = [gallery, "--dump", "web-pagelet"] + (["--offline"] if offline else []) + ["--styles", styles]
    if shot:
        args += ["--shot", shot]
    run = subprocess.run(args + [url], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if not os.path.exists(styles):
        raise RuntimeError("the gallery wrote no styles for %s (exit %d): %s" % (url, run.returncode,
                                                                                  run.stdout.decode()[-400:]))
    lines = [json.loads(line) for line in open(styles)]
    return lines[0]["viewport"], lines[1:]


def main():
    gallery, artifacts = sys.argv[1], sys.argv[2]
    bench = int(sys.argv[sys.argv.index("--bench") + 1]) if "--bench" in sys.argv else 0
    os.makedirs(artifacts, exist_ok=True)
    missing = [p for _, p, _ in CORPUS if not os.path.exists("/usr/share/doc/" + p)]
    if missing:
        print("corpus pages missing (tools/deps.sh installs them): " + ", ".join(missing))
        return 1
    home = tempfile.mkdtemp(prefix="corpus-home-")
    for sub in ("tmp", "run", "data", "config", "tomelo"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    server = serve("/usr/share/doc")
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    report, failed, online = [], [], {}
    chromium = None
    try:
        for package, path, what in CORPUS:
            name = re.sub(r"[^A-Za-z0-9]+", "-", path)
            styles = os.path.join(artifacts, name + ".ours.json")
            viewport, mine = ours(gallery, home, base + path, styles, os.path.join(artifacts, name + ".ours.png"))
            online[path] = mine
            if chromium is None:
                chromium = Chromium(*viewport)
            theirs = chromium.page(base + path, os.path.join(artifacts, name + ".chromium.png"))
            compared, over = compare(mine, theirs)
            share = len(over) / max(compared, 1)
            report.append("%s (%s; %s): %d elements compared, %d over tolerance (%.1f%%)" %
                          (path, package, what, compared, len(over), share * 100))
            for i, tag, diff in over[:40]:
                report.append("  #%d %s: %s" % (i, tag, "; ".join("%s ours %s, Chromium %s" % (k, v[0], v[1])
                                                                    for k, v in diff.items())))
            if compared < len(theirs) * 0.9 or share > MAX_DIFFERING:
                failed.append(path)
        requested = set(CountingHandler.requests)
        for resource in NAMED_BY_SHEETS:
            if "/" + resource not in requested:
                report.append("not read with its page: " + resource)
                failed.append(resource)
        # Offline, the server stopped: the same pages from the cache, laid out the same.
        server.shutdown()
        server.server_close()
        for _, path, _ in CORPUS:
            name = re.sub(r"[^A-Za-z0-9]+", "-", path)
            _, again = ours(gallery, home, base + path, os.path.join(artifacts, name + ".offline.json"), None, True)
            if again != online[path]:
                changed = sum(1 for a, b in zip(again, online[path]) if a != b) + abs(len(again) - len(online[path]))
                report.append("offline %s: %d elements differ from the page read online" % (path, changed))
                failed.append("offline " + path)
            else:
                report.append("offline %s: the same %d elements" % (path, len(again)))
        if bench:
            report += benchmark(gallery, home, base, chromium, bench, artifacts)
    finally:
        if chromium:
            chromium.close()
        shutil.rmtree(home, ignore_errors=True)
    report.append("tolerances: " + "; ".join("%s %s (%s)" % (k, v[0], v[1]) for k, v in TOLERANCE.items()))
    text = "\n".join(report)
    open(os.path.join(artifacts, "report.txt"), "w").write(text + "\n")
    print(text)
    if failed:
        print("FAILED: " + ", ".join(failed))
        return 1
    return 0


def benchmark(gallery, home, base, chromium, runs, artifacts):
    """The corpus laid out by the gallery (offline, from the cache) beside Chromium's screenshots of the same
    pages, interleaved at random, `runs` times each."""
    import random
    import statistics
    server = serve("/usr/share/doc")
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    times = {"ours": [], "chromium": []}
    jobs = [kind for kind in times for _ in range(runs)]
    random.shuffle(jobs)
    scratch = os.path.join(artifacts, "bench")
    os.makedirs(scratch, exist_ok=True)
    for kind in jobs:
        start = time.monotonic()
        for _, path, _ in CORPUS:
            name = re.sub(r"[^A-Za-z0-9]+", "-", path)
            if kind == "ours":
                ours(gallery, home, base + path, os.path.join(scratch, name + ".json"),
                     os.path.join(scratch, name + ".png"))
            else:
                chromium.page(base + path, os.path.join(scratch, name + ".png"))
        times[kind].append(time.monotonic() - start)
    server.shutdown()
    out = []
    for kind, values in times.items():
        out.append("bench %s: median %.2f s, min %.2f, max %.2f over %d runs" %
                   (kind, statistics.median(values), min(values), max(values), len(values)))
    out.append("bench ratio ours/chromium: %.2f" % (statistics.median(times["ours"]) /
                                                    statistics.median(times["chromium"])))
    return out


if __name__ == "__main__":
    sys.exit(main())
