#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# One walk of a keyboard-only user through the real window with Orca, driven through the screen-reader tool:
# five files added through the Add dialog by typed names and Return, reordered, the sizes switched to units,
# Exit with the changes not exported and its question answered No, an export to the card by a typed name, a
# check of the data file against the list, the list saved, the Open list dialog opened and cancelled, and Exit.
# After each key it waits until Orca has said what the step must say (something other than the key's own echo,
# where nothing is asked) and then fell quiet, or until the step's deadline; then it judges the step: silent or
# not, and whether what must be heard was heard. Prints a table and, with --json, appends the run's verdicts to
# a file for the summary over runs (orca_walk.sh); "summary FILE..." prints that summary.
#   orca_walk.py --tool SCREEN_READER --dir DIR --program EXE --files FOLDER --out FILE --list FILE
#                [--run N] [--json FILE]
import argparse
import ast
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import time

SETTLE = 0.8  # quiet time after which Orca is taken to have finished what a key made it say
KEY_DEADLINE = 6.0  # time for Orca to say anything after a key
EXPORT_DEADLINE = 300.0
END_DEADLINE = 10.0


class Orca:
    def __init__(self, tool, folder):
        self.tool, self.dir = tool, folder

    def _call(self, *args):
        env = dict(os.environ, DELAY="0")
        out = subprocess.run([self.tool, args[0], self.dir, *args[1:]], env=env, check=True, text=True,
                             stdout=subprocess.PIPE).stdout
        return [spoken(line) for line in out.splitlines() if line.startswith("  said: ")]

    def start(self):
        subprocess.run([self.tool, "start", self.dir], check=True, stdout=subprocess.DEVNULL)

    def stop(self):
        subprocess.run([self.tool, "stop", self.dir], check=False)

    def key(self, name):
        return self._call("keys", name)

    def type(self, text):
        return self._call("type", text)

    def said(self):
        return self._call("said")


def spoken(line):
    # A line that Orca spoke in parts ends with the voices of its parts, which the tool leaves on.
    text = re.sub(r"\[\{'established'.*\}\]$", "", line[len("  said: "):])
    try:
        return str(ast.literal_eval(text))
    except (ValueError, SyntaxError):
        return text


def echo(text):
    """A key's own echo ("tab ", "left shift ", "f "): Orca ends those with a space, and nothing else."""
    return text.endswith(" ")


def heard_all(patterns, texts):
    joined = " | ".join(texts)
    return all(any(re.search(p, t) for t in texts) or re.search(p, joined) for p in patterns)


class Listener:
    """Collects what Orca says after an action: until it has said what must be heard (or anything, where
    nothing is asked) and then fell quiet, or until a deadline."""

    def __init__(self, orca):
        self.orca = orca

    def listen(self, first, deadline, expect=(), before=(), started=None):
        heard = list(first)
        start = time.monotonic() if started is None else started
        first_speech = last_speech = start if any(not echo(t) for t in heard) else None
        while True:
            now = time.monotonic()
            for text in self.orca.said():
                heard.append(text)
                if not echo(text):
                    last_speech = now
                    first_speech = first_speech or now
            done = heard_all(expect, list(before) + [t for t in heard if not echo(t)])
            if done and last_speech is not None and now - last_speech >= SETTLE:
                break
            if now - start >= deadline:
                break
            time.sleep(0.1)
        latency = None if first_speech is None else first_speech - start
        return [t for t in heard if not echo(t)], latency


class Step:
    def __init__(self, name, actions, expect=(), deadline=KEY_DEADLINE, check=None):
        self.name, self.actions, self.expect = name, actions, list(expect)
        self.deadline, self.check = deadline, check


def percents(texts, reviewed=True):
    """The progress as Orca read it, in order: its own readings ("45 percent."), and with reviewed the bar's
    value in a reviewed line ("file 3 of 5 progress bar 47 percent")."""
    values = []
    for text in texts:
        if own := re.fullmatch(r"(\d+(?:\.\d+)?) percent\.?", text):
            values.append(float(own.group(1)))
        elif reviewed:
            values += [float(v) for v in re.findall(r"progress bar (\d+(?:\.\d+)?) percent", text)]
    return values


def progress_check(texts):
    """The progress as Orca read it: at least two readings of its own before the end, and never smaller than
    the reading before."""
    problems = []
    if len(percents(texts, reviewed=False)) < 2:
        problems.append(f"progress read {len(percents(texts, reviewed=False))} times")
    values = percents(texts)
    if any(b < a for a, b in zip(values, values[1:])):
        problems.append("progress went back: " + ", ".join(f"{v:g}" for v in values))
    return problems


def share_check(files_in_order):
    """The reviewed bar's share agrees with the label's file: file k of n lies between the share of the files
    before it and the share with it, each file counted by its sectors (Orca rounds the share)."""
    sectors = [-(-size // 512) for size in files_in_order]
    total = sum(sectors)

    def check(texts):
        problems = []
        for k, percent in re.findall(r"file (\d+) of \d+ progress bar (\d+) percent", " | ".join(texts)):
            low = 100 * sum(sectors[:int(k) - 1]) / total
            high = 100 * sum(sectors[:int(k)]) / total
            if not low - 1 <= int(percent) <= high + 1:
                problems.append(f"file {k} at {percent} percent, outside its share {low:.0f} to {high:.0f}")
        return problems
    return check


def walk_steps(files, sizes, out, list_file):
    mib = sum(sizes) / (1 << 20)
    steps = [Step("window opens", [], [r"Quorbel data file creator frame"]),
             Step("Tab to Add", [("key", "Tab")], [r"^Add push button"])]
    total = 0
    for i, (name, size) in enumerate(zip(files, sizes), 1):
        total += size
        plural = "file" if i == 1 else "files"
        steps.append(Step(f"Add {i}: open dialog", [("key", "space")], [r"^Open dialog"]))
        steps.append(Step(f"Add {i}: type name, Return", [("type", name), ("key", "Return")],
                          [rf"{re.escape(name)}, {i} of {i}; {i} {plural}, total {total} bytes"]))
    last = files[-1]
    exported = sizes[:3] + [sizes[4], sizes[3]]  # the order after the moves below
    steps += [
        Step("Shift+Tab to Move up", [("key", "shift+Tab")] * 4, [r"Files", r"^Move down push button",
                                                                  r"^Move up push button"]),
        Step("Move up", [("key", "space")], [rf"{re.escape(last)}, 4 of 5; 5 files, total {total} bytes"]),
        Step("Move up", [("key", "space")], [rf"{re.escape(last)}, 3 of 5; 5 files, total {total} bytes"]),
        Step("Tab to Move down", [("key", "Tab")], [r"^Move down push button"]),
        Step("Move down", [("key", "space")], [rf"{re.escape(last)}, 4 of 5; 5 files, total {total} bytes"]),
        Step("Shift+Tab to SI units", [("key", "shift+Tab")] * 2, [r"^SI units check box"]),
        Step("SI units on", [("key", "space")], [r"checked", rf"total {mib:g} mebibytes"]),
        Step("Shift+Tab to Exit", [("key", "shift+Tab")], [r"^Exit push button"]),
        Step("Exit: the question", [("key", "space")],
             [r"Changes were made since last export! Really exit\?", r"Yes push button"]),
        Step("No", [("key", "alt+n")], [r"^Exit push button"]),
        Step("Shift+Tab to Export", [("key", "shift+Tab")], [r"^Export push button"]),
        Step("Export: open dialog", [("key", "space")], [r"^Save As dialog"]),
        Step("Export: type name, Return", [("type", out), ("key", "Return")], [r"^\d+ percent\.$"], deadline=60),
        # Orca's flat review of the window's top line (Insert+KP_7, here KP_Home with Num Lock off): the label
        # that tells which file is copied, and the bar beside it.
        Step("Export: review the top line", [("key", "Insert+KP_Home")],
             [r"file [1-5] of 5 progress bar \d+ percent"], check=share_check(exported)),
        Step("Export: until complete", [], [r"^Export complete, \d+ sectors written\.$"], deadline=EXPORT_DEADLINE,
             check=progress_check),
        Step("Export: OK", [("key", "Return")], [r"^Export push button"]),
        Step("Check: open dialog", [("key", "ctrl+k")], [r"^Check a data file dialog"]),
        Step("Check: type name, Return", [("type", out), ("key", "Return")],
             [rf"matches the list: 5 files, \d+ sectors\."], deadline=60),
        Step("Check: OK", [("key", "Return")], [r"^Export push button"]),
        Step("Save list: open dialog", [("key", "ctrl+s")], [r"^Save list as dialog"]),
        Step("Save list: type name, Return", [("type", list_file), ("key", "Return")], [r"Export push button"]),
        Step("Open list: open dialog", [("key", "ctrl+o")], [r"^Open list dialog"]),
        Step("Open list: Esc", [("key", "Escape")], [r"Export push button"]),
        Step("Tab to Exit", [("key", "Tab")], [r"^Exit push button"]),
    ]
    return steps


def run_step(orca, listener, step, earlier):
    said, silent, latencies = [], 0, []
    keys = []
    if not step.actions:  # what Orca says with no key: the window appearing, an export going on
        heard, latency = listener.listen([], step.deadline, step.expect)
        said += heard
        silent += not heard
        latencies.append(latency)
    last_key = max((i for i, (kind, _) in enumerate(step.actions) if kind == "key"), default=-1)
    for i, (kind, value) in enumerate(step.actions):
        if kind == "type":
            said += [t for t in orca.type(value) if not echo(t)]  # a late word of the key before
            keys.append(f"type {os.path.basename(value)}")
            continue
        keys.append(value)
        started = time.monotonic()
        # What the step must say is waited for after its last key; a key before it needs only to say something.
        expect = step.expect if i == last_key else ()
        heard, latency = listener.listen(orca.key(value), step.deadline, expect, said, started)
        said += heard
        silent += not heard
        latencies.append(latency)
    problems = [f"not heard: {e}" for e in step.expect if not heard_all([e], said)]
    if step.check is not None:
        # A check spans the step and the earlier steps of its group ("Export: ...").
        group = step.name.split(":")[0] + ":"
        before = [t for r in earlier if r["step"].startswith(group) for t in r["said"]]
        problems += step.check(before + said)
    return {"step": step.name, "keys": " ".join(keys), "silent": silent, "problems": problems, "said": said,
            "latency": max((x for x in latencies if x is not None), default=None)}


def program_ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(") ")[1].startswith("Z")  # ended, not yet waited for
    except FileNotFoundError:
        return True


def exit_step(orca, listener, pid):
    """Exit: the window closes and the program ends; what Orca says then is the desktop's."""
    started = time.monotonic()
    heard = [t for t in orca.key("space") if not echo(t)]
    ended_after = None
    while time.monotonic() - started < END_DEADLINE:
        heard += [t for t in orca.said() if not echo(t)]
        if program_ended(pid):
            ended_after = time.monotonic() - started
            break
        time.sleep(0.1)
    if ended_after is None:
        return {"step": "Exit", "keys": "space", "silent": int(not heard), "problems": ["the program did not end"],
                "said": heard, "latency": None}
    more, _ = listener.listen([], 2.0)  # what Orca says as the window goes
    return {"step": "Exit", "keys": "space", "silent": 0, "problems": [], "latency": None,
            "said": heard + more + [f"(window closed, program ended after {ended_after:.1f} s)"]}


def table(run, results):
    print(f"run {run}")
    print(f"{'#':>2}  {'step':<30} {'keys':<22} {'first':>6} {'silent':>6}  verdict / what Orca said")
    for i, r in enumerate(results, 1):
        first = "-" if r["latency"] is None else f"{r['latency']:.2f}"
        verdict = "SILENT" if r["silent"] else ("WRONG" if r["problems"] else "ok")
        said = " | ".join(r["said"])
        if len(said) > 160:
            said = said[:157] + "..."
        print(f"{i:>2}  {r['step']:<30} {r['keys'][:22]:<22} {first:>6} {r['silent']:>6}  {verdict}: {said}")
        for p in r["problems"]:
            print(f"{'':>70}  {p}")
    silent = sum(1 for r in results if r["silent"])
    wrong = sum(1 for r in results if r["problems"])
    print(f"run {run}: {len(results)} steps, {silent} silent, {wrong} with something wrong or missing")
    sys.stdout.flush()


def summary(paths):
    """Per step over all runs of the files: in how many it was silent, in how many something was wrong, and
    what Orca said in the first run."""
    runs = sorted((json.loads(line) for path in paths for line in open(path)), key=lambda r: r["run"])
    if not runs:
        print("no runs")
        return
    print(f"summary over {len(runs)} runs")
    print(f"{'#':>2}  {'step':<30} {'silent':>6} {'wrong':>6} {'first med/max':>13}  "
          f"what Orca said in run {runs[0]['run']}")
    for i, first in enumerate(runs[0]["results"]):
        same = [r["results"][i] for r in runs if i < len(r["results"])]
        silent = sum(1 for r in same if r["silent"])
        wrong = sum(1 for r in same if r["problems"])
        latencies = [r["latency"] for r in same if r["latency"] is not None]
        slowest = f"{statistics.median(latencies):.2f}/{max(latencies):.2f}" if latencies else "-"
        said = " | ".join(first["said"])
        if len(said) > 150:
            said = said[:147] + "..."
        print(f"{i + 1:>2}  {first['step']:<30} {silent:>6} {wrong:>6} {slowest:>13}  {said}")
    problems = {}
    for r in runs:
        for step in r["results"]:
            for p in step["problems"]:
                kind = p if p.startswith("not heard") else p.split(":")[0]
                problems.setdefault((step["step"], kind), []).append(r["run"])
    for (step, p), which in sorted(problems.items()):
        print(f"  {step}: {p} (runs {', '.join(map(str, which))})")
    silent_runs = sum(1 for r in runs if any(s["silent"] for s in r["results"]))
    print(f"runs with a silent step: {silent_runs} of {len(runs)}; silent steps in all: "
          f"{sum(s['silent'] > 0 for r in runs for s in r['results'])}")
    progress = [[v for s in r["results"] if s["step"].startswith("Export:") for v in percents(s["said"])]
                for r in runs]
    print("progress heard per run: " + "; ".join(", ".join(f"{v:g}" for v in p) or "none" for p in progress))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "summary":
        summary(sys.argv[2:])
        return
    parser = argparse.ArgumentParser()
    for option in ("--tool", "--dir", "--program", "--files", "--out", "--list"):
        parser.add_argument(option, required=True)
    parser.add_argument("--run", type=int, default=1)
    parser.add_argument("--json")
    args = parser.parse_args()

    # As the first process of its namespace it would ignore SIGTERM; ending cleanly stops what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    files = sorted(f for f in os.listdir(args.files) if f.endswith(".bin"))
    sizes = [os.path.getsize(os.path.join(args.files, f)) for f in files]
    orca = Orca(args.tool, args.dir)
    orca.start()
    env_script = os.path.join(args.dir, "env.sh")
    log = open(os.path.join(args.dir, "program.log"), "w")
    program = subprocess.Popen(["bash", "-c", f'. "{env_script}"; cd "{args.files}" && exec "{args.program}"'],
                               stdout=log, stderr=subprocess.STDOUT)
    listener = Listener(orca)
    results = []
    try:
        for step in walk_steps(files, sizes, args.out, args.list):
            results.append(run_step(orca, listener, step, results))
        results.append(exit_step(orca, listener, program.pid))
    finally:
        if program.poll() is None:
            program.kill()
        program.wait()
        orca.stop()
    table(args.run, results)
    if args.json:
        with open(args.json, "a") as out:
            out.write(json.dumps({"run": args.run, "results": results}) + "\n")


if __name__ == "__main__":
    main()
