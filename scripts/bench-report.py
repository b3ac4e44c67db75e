#!/usr/bin/env python3
"""Writes BENCHMARKS.md from engine_bench's JSON output and the simulator's wire report.

Usage: bench-report.py --bench BENCH.json [--wire WIRE.json | --no-wire REASON]
                       [--before-bench BENCH.json --before-wire WIRE.json --before-what TEXT]
                       --compiler TEXT --out BENCHMARKS.md
"""
import argparse
import json
import os
import platform
import sys

# Goals for the engine, as ratios to the floor (the same host calls made directly).
IDLE_TICK_TARGET = 1.5
INPUT_TARGET = 2.0

# A DIN MIDI cable carries 3,125 bytes/s.
WIRE_BYTES_PER_S = 3125.0

# Goals for what the demo puts on the wire, per unit.
UNCHANGED_TARGET_PERCENT = 2.0


def load_runs(path):
    """Per benchmark name: the fastest of its repetitions, the median, and its counters.

    The fastest run is the one least disturbed by whatever else the machine did meanwhile
    (interference only ever adds time), so the ratios are taken between fastest runs; the
    ratio of the medians stands beside them.
    """
    with open(path) as f:
        data = json.load(f)
    runs = {}
    errors = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        runs.setdefault(name, []).append(b)
    result = {name: {"error": message} for name, message in errors.items()}
    for name, reps in runs.items():
        if name in result:
            continue
        # CPU time: on a shared machine it counts what other processes take away less than
        # wall-clock time does.
        times = sorted(to_ns(r["cpu_time"], r["time_unit"]) for r in reps)
        middle = len(times) // 2
        median = times[middle] if len(times) % 2 else (times[middle - 1] + times[middle]) / 2
        result[name] = {
            "ns": times[0],
            "median": median,
            "repetitions": len(times),
            "counters": {k: v for k, v in reps[0].items() if isinstance(v, (int, float))},
        }
    return data.get("context", {}), result


def to_ns(value, unit):
    return value * {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]


def time_text(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.0f} ns"


def median_ratio(run, floor):
    return f"{run['median'] / floor['median']:.2f}"


def count_text(value):
    if value is None:
        return "–"
    return f"{value:.0f}" if abs(value - round(value)) < 0.005 else f"{value:.2f}"


def verdict(ratio, allocs, target):
    if ratio is None:
        return "–"
    ok = ratio <= target and (allocs is not None and allocs < 0.005)
    return "met" if ok else "not yet"


def pair(runs, name, floor_name):
    run, floor = runs.get(name), runs.get(floor_name)
    if not run or not floor or "error" in run or "error" in floor:
        return run, floor, None
    return run, floor, run["ns"] / floor["ns"]


def machine_section(context, compiler):
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    cores = context.get("num_cpus") or os.cpu_count()
    mhz = context.get("mhz_per_cpu")
    date = context.get("date", "unknown")
    scaling = context.get("cpu_scaling_enabled")
    lines = [
        "## The machine",
        "",
        f"- CPU: {cpu}, {cores} logical cores" + (f" at {mhz} MHz" if mhz else ""),
        f"- System: {platform.system()} {platform.release()}",
        f"- Compiler: {compiler}",
        f"- Build: the native build (`scripts/build.sh native`, RelWithDebInfo); Google Benchmark "
        f"library {context.get('library_build_type', 'unknown')} build",
        f"- Date: {date}",
    ]
    if scaling:
        lines.append("- CPU frequency scaling was on: bare times vary more than ratios.")
    lines.append("")
    return lines


def idle_section(runs):
    lines = [
        "## Idle update tick",
        "",
        "A chain of N units over 8 × N tracks while nothing changes in the host: the tick reads "
        "fader volumes every tick, V-pot parameters every 20th tick and levels every 150 ms, and "
        "sends nothing. The host ticks every 10 ms of its time; figures are per tick over the "
        "steady 60-tick cycle. The floor makes the host calls of that cycle directly.",
        "",
        "| units | tick | floor | tick / floor | of the medians | target | allocations per tick "
        "| host calls per tick | target met |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|:---|",
    ]
    for units in (1, 2, 4, 8):
        run, floor, ratio = pair(runs, f"IdleTick/units:{units}", f"IdleTickFloor/units:{units}")
        if ratio is None:
            lines.append(f"| {units} | {error_text(run)} | {error_text(floor)} | – | – | ≤ {IDLE_TICK_TARGET} | – | – | – |")
            continue
        allocs = run["counters"].get("allocs/op")
        lines.append(
            f"| {units} | {time_text(run['ns'])} | {time_text(floor['ns'])} "
            f"| **{ratio:.2f}** | {median_ratio(run, floor)} | ≤ {IDLE_TICK_TARGET} with 0 allocations | {count_text(allocs)} "
            f"| {count_text(run['counters'].get('host calls/op'))} | {verdict(ratio, allocs, IDLE_TICK_TARGET)} |")
    lines.append("")
    return lines


def input_section(runs):
    lines = [
        "## Input path",
        "",
        "One message from a unit, from its delivery to the plug-in's input callback up to the host "
        "operation it causes, on the benchmark's thread (the driver thread's hand-off is not timed). "
        "The floor delivers the same messages the same way to a callback that only makes the host "
        "calls the plug-in made.",
        "",
        "| message | host operation | path | floor | path / floor | of the medians | target "
        "| allocations per message | target met |",
        "|:---|:---|---:|---:|---:|---:|---:|---:|:---|",
    ]
    for name, what, op in (("FaderMove", "fader move (E0..E7)", "mixer SetVolume"),
                           ("PlayPress", "Play pressed (90 5E 7F)", "transport Play")):
        run, floor, ratio = pair(runs, name, name + "Floor")
        if ratio is None:
            lines.append(f"| {what} | {op} | {error_text(run)} | {error_text(floor)} | – | – | ≤ {INPUT_TARGET} | – | – |")
            continue
        allocs = run["counters"].get("allocs/op")
        lines.append(
            f"| {what} | {op} | {time_text(run['ns'])} | {time_text(floor['ns'])} "
            f"| **{ratio:.2f}** | {median_ratio(run, floor)} | ≤ {INPUT_TARGET} with 0 allocations | {count_text(allocs)} "
            f"| {verdict(ratio, allocs, INPUT_TARGET)} |")
    lines.append("")
    return lines


def bank_section(runs):
    lines = [
        "## Bank change",
        "",
        "The host moves the bank of a four-unit chain over 64 tracks by 32 channels and back (its "
        "SetFirstChannel notification): the plug-in rebuilds its channel map, redraws every strip and "
        "sends what changed. Timed with the units switched off (the plug-in and the driver's send, not "
        "the emulated units); the bytes were counted with the units listening. The wire time is the "
        "busiest unit's bytes at 3,125 bytes/s. The allocations are everyone's: the host's (a string for each "
        "track name it hands out) and the MIDI driver stand-in's (a copy of each message it accepts) as well "
        "as the plug-in's.",
        "",
        "| units | time per change | bytes per change (all units) | messages | busiest unit | its wire time "
        "| host calls | allocations |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    run = runs.get("BankChange/units:4")
    if not run or "error" in run:
        lines.append(f"| 4 | {error_text(run)} | – | – | – | – | – | – |")
    else:
        c = run["counters"]
        unit_bytes = c.get("unit bytes/op", 0.0)
        lines.append(
            f"| 4 | {time_text(run['ns'])} (median {time_text(run['median'])}) | {count_text(c.get('bytes/op'))} "
            f"| {count_text(c.get('messages/op'))} | {count_text(unit_bytes)} "
            f"| {unit_bytes / WIRE_BYTES_PER_S * 1e3:.0f} ms | {count_text(c.get('host calls/op'))} "
            f"| {count_text(c.get('allocs/op'))} |")
    lines.append("")
    return lines


def error_text(run):
    if run is None:
        return "not run"
    return "error: " + run["error"] if "error" in run else "–"


def wire_value(value):
    if isinstance(value, float):
        return f"{value:.1f}"
    return str(value)


def load_wire(path):
    with open(path) as f:
        report = json.load(f)
    return report["units"] if isinstance(report, dict) and "units" in report else report


def percent(part, whole):
    return 0.0 if not whole else 100.0 * part / whole


def part_unchanged(unit, part):
    p = unit.get(part) or {}
    if "bytes" not in p:
        return None
    return percent(p.get("unchanged_bytes", 0), p.get("bytes", 0))


def wire_verdicts(u):
    """The three goals for one unit: (text, met) each."""
    unchanged = u.get("unchanged_percent", 0.0)
    paints, online = u.get("full_paints"), u.get("comings_online")
    over = (u.get("rest") or {}).get("windows_over_312")
    return [
        (f"unchanged {wire_value(unchanged)} % (≤ {UNCHANGED_TARGET_PERCENT:g} %)", unchanged <= UNCHANGED_TARGET_PERCENT),
        (f"{wire_value(paints)} full paints for {wire_value(online)} comings online (one each)",
         online is not None and paints == online),
        (f"{wire_value(over)} windows over 312 after the first paint (none)", over == 0),
    ]


def wire_section(wire_path, no_wire):
    lines = ["## What the demo puts on the wire", ""]
    if wire_path is None:
        lines += [f"Not measured: {no_wire}", ""]
        return lines
    units = load_wire(wire_path)
    lines += [
        "`surface-sim demo --fast --wire-report`: what each unit received during the demo, counted in "
        "consecutive 100 ms windows of host time (a DIN cable carries 312 bytes per window). First paint: "
        "the windows from a unit coming online (start, replug, resume, its connection message) until its "
        "next full paint is complete; rest: every other window. A full paint: every strip's LCD cell on "
        "both lines and every strip LED written. Unchanged: messages that left everything the unit shows "
        "as it was, as its emulator decides (meter levels never count). Definitions in "
        "tools/surface-sim/README.md (\"Wire report\").",
        "",
        "| unit | model | port | bytes | messages | mean bytes/s | first paint: windows, worst window, windows over 312, "
        "unchanged | rest: windows, worst window, windows over 312, unchanged | full paints | comings online "
        "| unchanged bytes | unchanged messages | unchanged |",
        "|---:|:---|:---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for u in units:
        def windows(part):
            p = u.get(part) or {}
            cells = [wire_value(p.get(k, "–")) for k in ("windows", "worst_window_bytes", "windows_over_312")]
            share = part_unchanged(u, part)
            if share is not None:
                cells.append(f"{share:.1f} %")
            return ", ".join(cells)
        lines.append(
            f"| {u.get('unit')} | {u.get('model')} | {u.get('port')} | {wire_value(u.get('bytes'))} "
            f"| {wire_value(u.get('messages'))} | {wire_value(u.get('mean_bytes_per_s'))} | {windows('first_paint')} "
            f"| {windows('rest')} | {wire_value(u.get('full_paints'))} | {wire_value(u.get('comings_online', '–'))} "
            f"| {wire_value(u.get('unchanged_bytes'))} "
            f"| {wire_value(u.get('unchanged_messages'))} | {wire_value(u.get('unchanged_percent'))} % |")
    lines += [
        "",
        f"Goals per unit: at most {UNCHANGED_TARGET_PERCENT:g} % of the bytes change nothing; one full paint for each "
        "time the unit comes online; no window above 312 bytes after the first paint.",
        "",
        "| unit | goal | met |",
        "|---:|:---|:---|",
    ]
    for u in units:
        for text, met in wire_verdicts(u):
            lines.append(f"| {u.get('unit')} | {text} | {'met' if met else 'not yet'} |")
    rest = [(u.get("unit"), part_unchanged(u, "rest")) for u in units]
    if any(u.get("unchanged_percent", 0.0) > UNCHANGED_TARGET_PERCENT for u in units) and all(
            share is not None for _, share in rest):
        shares = ", ".join(f"unit {unit} {share:.1f} %" for unit, share in rest)
        lines += [
            "",
            "Where more bytes change nothing, they are in the first paints. A unit that comes online is sent its "
            "whole picture, because what it shows then is unknown: at the start it may still show an earlier "
            "session, a pulled cable may have hidden a power cycle, and a suspended surface hears nothing from its "
            "units. To a unit that shows little (a fresh emulated unit, or one that kept what it was sent), most of "
            "that paint (LEDs off, dark rings, faders where they are) changes nothing. Outside the first paints: "
            f"{shares}.",
        ]
    lines.append("")
    return lines


def before_after_section(before_runs, before_wire, runs, wire_path, what):
    lines = [
        "## Before and after",
        "",
        f"Before: {what} After: this run. Same benchmarks, same demo.",
        "",
        "| figure | before | after |",
        "|:---|---:|---:|",
    ]

    def ratio(rs, name, floor):
        _, _, r = pair(rs, name, floor)
        return "–" if r is None else f"{r:.2f}"

    def counter(rs, name, key, unit=""):
        run = rs.get(name)
        if not run or "error" in run:
            return "–"
        return count_text(run["counters"].get(key)) + unit

    for units in (1, 8):
        lines.append(f"| idle tick, {units} unit{'s' if units > 1 else ''}: tick / floor "
                     f"| {ratio(before_runs, f'IdleTick/units:{units}', f'IdleTickFloor/units:{units}')} "
                     f"| {ratio(runs, f'IdleTick/units:{units}', f'IdleTickFloor/units:{units}')} |")
    for name, what_ in (("FaderMove", "fader move"), ("PlayPress", "Play pressed")):
        lines.append(f"| input path, {what_}: path / floor | {ratio(before_runs, name, name + 'Floor')} "
                     f"| {ratio(runs, name, name + 'Floor')} |")
    lines.append(f"| bank change, 4 units: bytes per change | {counter(before_runs, 'BankChange/units:4', 'bytes/op')} "
                 f"| {counter(runs, 'BankChange/units:4', 'bytes/op')} |")
    lines.append(f"| bank change, 4 units: busiest unit's bytes | "
                 f"{counter(before_runs, 'BankChange/units:4', 'unit bytes/op')} "
                 f"| {counter(runs, 'BankChange/units:4', 'unit bytes/op')} |")
    if before_wire and wire_path:
        before_units = {u["unit"]: u for u in load_wire(before_wire)}
        for u in load_wire(wire_path):
            b = before_units.get(u["unit"], {})
            label = f"demo, unit {u['unit']} ({u.get('model')})"
            for key, text in (("bytes", "bytes"), ("unchanged_percent", "unchanged, %"),
                              ("full_paints", "full paints")):
                lines.append(f"| {label}: {text} | {wire_value(b.get(key, '–'))} | {wire_value(u.get(key, '–'))} |")
            for part, text in (("first_paint", "first paint"), ("rest", "rest")):
                bp, ap = b.get(part) or {}, u.get(part) or {}
                lines.append(f"| {label}: worst window, {text} | {wire_value(bp.get('worst_window_bytes', '–'))} "
                             f"| {wire_value(ap.get('worst_window_bytes', '–'))} |")
                lines.append(f"| {label}: windows over 312, {text} | {wire_value(bp.get('windows_over_312', '–'))} "
                             f"| {wire_value(ap.get('windows_over_312', '–'))} |")
    lines.append("")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True)
    parser.add_argument("--wire")
    parser.add_argument("--no-wire", default="the simulator has no wire report.")
    parser.add_argument("--compiler", default="unknown")
    parser.add_argument("--out", required=True)
    parser.add_argument("--before-bench")
    parser.add_argument("--before-wire")
    parser.add_argument("--before-what", default="an earlier run.")
    args = parser.parse_args()

    context, runs = load_runs(args.bench)
    lines = [
        "# Benchmarks",
        "",
        "Written by `scripts/bench.sh` (do not edit by hand). Each hot path of the surface engine is "
        "timed through the loaded plug-in, as a host and the units drive it, beside its **floor**: the same "
        "host operations with the same arguments called directly on the same simulated host. The ratio of "
        "the two is what the plug-in itself costs; machines differ, so the ratios are the figures to compare "
        "and the bare times only stand beside them. Each benchmark runs several times in random order with the "
        "others; times are CPU time per operation of the fastest run (the one least disturbed by the rest of the "
        "machine), and the ratios are taken between fastest runs, with the ratio of the medians beside them. The simulated host records no calls while timed, so both sides pay the same small cost per "
        "host operation. Allocations count every heap allocation in the process during the timed loop "
        "(operator new is replaced in the benchmark program, the plug-in's allocations included). "
        "`bench/EngineBench.cpp` describes each scene.",
        "",
        "Targets for the engine: idle tick ≤ 1.5 × its floor with no allocation; input path ≤ 2 × its floor "
        "with no allocation.",
        "",
    ]
    lines += idle_section(runs)
    lines += input_section(runs)
    lines += bank_section(runs)
    lines += wire_section(args.wire, args.no_wire)
    if args.before_bench:
        _, before_runs = load_runs(args.before_bench)
        lines += before_after_section(before_runs, args.before_wire, runs, args.wire, args.before_what)
    lines += machine_section(context, args.compiler)
    lines += [
        "## Running them again",
        "",
        "```sh",
        "bash scripts/bench.sh              # build, run everything, rewrite BENCHMARKS.md",
        "build/bench/engine_bench --benchmark_filter=IdleTick   # one group, on the console",
        "```",
        "",
        "The test command runs each benchmark once, briefly (`ctest -L bench-smoke`), so that they keep "
        "building and running; no test checks a time.",
        "",
    ]
    with open(args.out, "w") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
