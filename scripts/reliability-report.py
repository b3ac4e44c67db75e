#!/usr/bin/env python3
"""Writes RELIABILITY.md (to stdout) from what scripts/reliability.sh logged: the fuzz runs
(build-fuzz/logs, build-fuzz/findings), the fault-injection sweep (build/reliability/faults.*)
and the stress runs under ThreadSanitizer (build/reliability/stress.*)."""
import collections
import datetime
import os
import platform
import re
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FUZZ_LOGS = os.path.join(ROOT, "build-fuzz", "logs")
FINDINGS = os.path.join(ROOT, "build-fuzz", "findings")
OUT = os.path.join(ROOT, "build", "reliability")
TARGETS = [
    ("midi_stream", "MIDI from a master and an extender, any deliveries, with ticks and host changes"),
    ("settings_text", "settings text through SetSettings, CreateSurface, GetSettings"),
    ("time_text", "the host's time text in every format"),
    ("assignments", "button ids, contexts and commands against a model of the assignments"),
    ("config_dialog", "the configuration dialogs driven by any sequence of a user's actions"),
]


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return None


def fields(text):
    return dict(re.findall(r"(\w+)=(\S+)", text or ""))


def machine():
    cpu = "unknown CPU"
    for line in (read("/proc/cpuinfo") or "").splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True, text=True).stdout.strip()
    return f"{cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}; commit {commit or '?'}"


def fuzz_rows():
    rows = []
    for target, what in TARGETS:
        log = read(os.path.join(FUZZ_LOGS, target + ".log"))
        result = fields(read(os.path.join(FUZZ_LOGS, target + ".result")))
        if log is None:
            rows.append((target, what, "not run", "", "", "", "", ""))
            continue
        runs = re.search(r"stat::number_of_executed_units:\s*(\d+)", log)
        rate = re.search(r"stat::average_exec_per_sec:\s*(\d+)", log)
        cov = re.findall(r"cov: (\d+) ft: (\d+) corp: (\d+)", log)
        artifacts = [f for f in os.listdir(FINDINGS) if f.startswith(target + "-")] if os.path.isdir(FINDINGS) else []
        oracle = re.search(r"mackie fuzz oracle: (.*)", log)
        sanitizer = re.search(r"(ERROR: AddressSanitizer: \S+|runtime error: [^\n]*|ALARM: working on the last Unit for \d+ seconds)", log)
        if artifacts or result.get("status", "0") != "0":
            finding = (oracle.group(1) if oracle else sanitizer.group(1) if sanitizer else "see the log")[:160]
            findings = f"{len(artifacts)}: {finding}"
            lost = "see findings"
        else:
            findings, lost = "0", "nothing"
        rows.append((target, what, f"{int(runs.group(1)):,}" if runs else "?", f"{result.get('seconds', '?')} s",
                     rate.group(1) + "/s" if rate else "?",
                     f"{cov[-1][0]} edges, {cov[-1][1]} features, {cov[-1][2]} inputs" if cov else "?", findings, lost))
    return rows


def fault_rows():
    text = read(os.path.join(OUT, "faults.tsv"))
    if text is None:
        return None, None
    by_kind = collections.OrderedDict()
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) < 5:
            continue
        kind, site, calls, runs, left = parts[0], parts[1], int(parts[2]), int(parts[3]), parts[4]
        entry = by_kind.setdefault(kind, {"sites": [], "calls": 0, "runs": 0, "left": set()})
        entry["sites"].append(site)
        entry["calls"] += calls
        entry["runs"] += runs
        if left != "nothing":
            entry["left"].add(f"{site}: {left.strip('; ')}")
    return by_kind, fields(read(os.path.join(OUT, "faults.result")))


def stress_summary():
    rows = [line.split("\t") for line in (read(os.path.join(OUT, "stress.tsv")) or "").splitlines() if line.strip()]
    log = read(os.path.join(OUT, "stress.log")) or ""
    result = fields(read(os.path.join(OUT, "stress.result")))
    totals = [sum(int(r[i]) for r in rows) for i in range(5)] if rows else [0] * 5
    races = log.count("WARNING: ThreadSanitizer")
    deadlocks = log.count("watchdog:")
    failed = len(re.findall(r"\[  FAILED  \] SurfaceUnderLoad", log))
    return rows, totals, races, deadlocks, failed, result


def main():
    out = []
    w = out.append
    w("# Reliability\n")
    w("Figures of the last long reliability run, written by `scripts/reliability-report.py` from the runs "
      "themselves. Reproduce with `bash scripts/reliability.sh` (options `--fuzz-seconds N`, default 600, and "
      "`--stress-repeats N`, default 20); the test command runs the same pieces briefly.\n")
    w(f"Run of {datetime.date.today().isoformat()} on {machine()}.\n")

    w("## Fuzzing\n")
    w("libFuzzer with Debian's clang, AddressSanitizer and UndefinedBehaviorSanitizer, every library instrumented. "
      "Each target drives the built plug-in through `EntryPoint` with the host simulator and emulated units "
      "(`fuzz/`). Oracles beyond the sanitizers: no host misuse, no host string or suite acquisition left over, "
      "no device left open, nothing sent that the unit emulator rejects, a 10 s limit per input. Seeds: "
      "`fuzz/corpus/<target>`.\n")
    w("| target | what | executions | time | rate | coverage at the end | findings | lost |")
    w("|---|---|---:|---:|---:|---|---|---|")
    for row in fuzz_rows():
        w("| " + " | ".join(row) + " |")
    w("")

    w("## Fault injection by count\n")
    kinds, result = fault_rows()
    if kinds is None:
        w("Not run.\n")
    else:
        w("One scenario (a master and an extender configured from settings, driven from both sides, reconfigured "
          "and disposed) ran once to count every call below, then once more for each call failing in its own way; "
          "every run checked for host misuse, host strings and suite acquisitions left over, devices left open, "
          "messages the units reject, settings other than SetSettings answered, and a surface that works once the "
          f"fault is gone. Time: {result.get('seconds', '?')} s.\n")
        w("| calls failed | call sites | scenario calls | runs | what they left |")
        w("|---|---:|---:|---:|---|")
        names = {"winmm": "WinMM calls (their own error codes)", "host-operation": "host operations (an error code)",
                 "host-string": "host strings that cannot be made", "allocation": "allocations of the plug-in (bad_alloc)"}
        for kind, entry in kinds.items():
            left = "; ".join(sorted(entry["left"])) if entry["left"] else "nothing"
            w(f"| {names.get(kind, kind)} | {len(entry['sites'])} | {entry['calls']:,} | {entry['runs']:,} | {left} |")
        w("")
        for kind in ("winmm", "host-operation"):
            if kind in kinds:
                w(f"Sites ({kind}): " + ", ".join(f"`{s}`" for s in sorted(kinds[kind]["sites"])) + ".\n")

    w("## Concurrency stress under ThreadSanitizer\n")
    rows, totals, races, deadlocks, failed, result = stress_summary()
    if not rows and not result:
        w("Not run.\n")
    else:
        w("Driver threads of a master and an extender flood input while the host's thread ticks, changes the "
          "session, runs the configuration dialog's OK path and follows the extender being pulled and plugged in; "
          "a key's host command reconfigures the surface from the input callback; a second host thread disposes "
          "the surface, which the host's thread creates again. A watchdog turns a deadlock into a failure that "
          "prints each thread's state.\n")
        w("| runs | time | messages | reconfigurations from keys | dialog OK runs | disposals from a second thread | "
          "hot-plug events | races | deadlocks | failures | lost |")
        w("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
        lost = "nothing" if races == 0 and deadlocks == 0 and failed == 0 else "see build/reliability/stress.log"
        w(f"| {len(rows)} | {result.get('seconds', '?')} s | {totals[0]:,} | {totals[1]:,} | {totals[2]:,} | "
          f"{totals[3]:,} | {totals[4]:,} | {races} | {deadlocks} | {failed} | {lost} |")
        w("")
    w("## What these runs found\n")
    w("Fixed, each with a test that failed before:\n")
    w("- fuzzing (MIDI stream): a host track name with a control character (a tab) went to the LCD as that byte, "
      "which no unit can show; control characters now show as `_` like other characters without a glyph;")
    w("- fault injection (WinMM): a refused `midiOutClose` was forgotten and left the device open; it is retried "
      "after a reset, and a close still refused keeps the handle;")
    w("- fault injection (allocations): a disconnect that failed half-way made `DisposeSurface` fail and left the "
      "surface, its suite acquisitions and an open device behind; the surface now goes whatever happens on the way;")
    w("- out of memory for the whole of a dispose (a test that fails every allocation of the plug-in from the dispose "
      "on): the surface's destructor disconnected again and its second failure ended the process; the destructor "
      "now catches it and the units' ports close as they are released.\n")
    w("Fixed after these were first found, by the engine's owners: extenders are no longer sent the master fader's "
      "position, which they have no fader for.\n")
    w("Left to the engine's owners (the fuzz oracles look past them, see `fuzz/FuzzRig.cpp`):\n")
    w("- every unit is sent the Mackie Control's go-offline message whatever its model; this is deliberate in the "
      "engine and rejected by the unit emulator;")
    w("- an assignment whose context or command holds an unpaired UTF-16 surrogate is accepted, but the settings "
      "text (UTF-8, written and read by the host's library) brings it back as U+FFFD: the key's assignment changes "
      "on save and reload (`fuzz/corpus/assignments/lone-surrogate`; the assignments fuzzer found it, and its "
      "figures above are of a run with its model aware of it).\n")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
