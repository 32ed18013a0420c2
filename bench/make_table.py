#!/usr/bin/env python3
"""Puts the benchmark results in one Markdown table, with the targets.

Reads what scripts/bench.sh collected: the start-up driver's lines, Google
Benchmark's JSON and the footprint facts; prints the table and writes it to
--out as well.
"""
import argparse
import json
import sys

# Hide and Restore must not grow with the folder's contents: the biggest
# folder may take at most this much longer than the one-file folder, which
# leaves room for the noise of a few milliseconds of message box.
FLAT_RATIO = 1.25
# A drop's cost must grow with its names, not with their square: ten times
# the names may take at most this many times as long (about 10 when linear,
# about 100 when each name is found by walking the list from its start).
LINEAR_RATIO = 15
KB = 1024
MB = 1024 * 1024


def read_startup(path):
    medians, ratios, modules, rounds = {}, {}, {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "median":
                name, start, ws, commit, close = fields[1:6]
                medians[name] = dict(start=float(start), ws=float(ws), commit=float(commit),
                                     close=float(close))
            elif fields[0] == "ratio":
                name, start, ws, commit = fields[1:5]
                ratios[name] = dict(start=float(start), ws=float(ws), commit=float(commit))
            elif fields[0] == "module":
                modules.setdefault(fields[1], []).append((fields[2], int(fields[3])))
            elif fields[0] == "round":
                rounds.setdefault(fields[2], []).append(float(fields[3]))
    return medians, ratios, modules, rounds


def read_benchmarks(paths):
    """run name -> real time in microseconds: the median when repeated."""
    benchmarks = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            benchmarks += json.load(f)["benchmarks"]
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    medians, singles, spreads, errors = {}, {}, {}, {}
    for b in benchmarks:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        value = b["real_time"] * scale[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = value
            elif b.get("aggregate_name") == "cv":
                spreads[name] = b["real_time"]  # a fraction, whatever the unit
        else:
            singles.setdefault(name, value)
    times = dict(singles)
    times.update(medians)
    return times, spreads, errors


def read_footprint(path):
    facts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("\t")
            facts[key] = value
    return facts


def fmt_us(us):
    if us is None:
        return "n/a"
    if us >= 1000:
        return f"{us / 1000:.1f} ms"
    return f"{us:.1f} µs"


def verdict(ok):
    return "yes" if ok else "**no**"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--startup", required=True)
    parser.add_argument("--window", required=True, action="append")
    parser.add_argument("--footprint", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    medians, ratios, modules, rounds = read_startup(args.startup)
    times, spreads, errors = read_benchmarks(args.window)
    facts = read_footprint(args.footprint)
    def t(name):
        return times.get(f"{name}/real_time")

    rows = []
    notes = []

    def row(what, kestrune, baseline, ratio, target, met):
        rows.append((what, kestrune, baseline, ratio, target, met))

    # 1. Start-up.
    k, b = medians.get("kestrune"), medians.get("bare")
    n = len(rounds.get("kestrune", []))
    if k and b:
        r = ratios["kestrune"]["start"]
        row(f"Start-up to idle and visible (median of {n})", f"{k['start']:.1f} ms",
            f"{b['start']:.1f} ms (bare window)", f"{r:.3f}", "≤ 1.05", verdict(r <= 1.05))
        s = medians.get("bare_system")
        if s:
            rs = ratios["bare_system"]["start"]
            row("  diagnostic: bare window + kestrune's DLLs, manifest, OleInitialize",
                f"{s['start']:.1f} ms", f"{b['start']:.1f} ms", f"{rs:.3f}", "—", "—")
            row("  diagnostic: kestrune against that", f"{k['start']:.1f} ms",
                f"{s['start']:.1f} ms", f"{k['start'] / s['start']:.3f}", "—", "—")

    # 2. Folder status.
    rt, direct = t("folder_status/runtime"), t("folder_status/direct")
    if rt and direct:
        r = rt / direct
        row("Folder status: UpdateFolderStatus() vs the same Win32 calls", fmt_us(rt),
            fmt_us(direct), f"{r:.3f}", "≤ 1.1", verdict(r <= 1.1))
        for step, label in (("read_path", "read the path box (×3 per verdict)"),
                            ("attributes", "GetFileAttributesA"),
                            ("show_buttons", "two ShowWindow"),
                            ("write_status", "SetWindowTextA of the status box")):
            a, d = t(f"folder_status_step/{step}/runtime"), t(f"folder_status_step/{step}/direct")
            if a and d:
                row(f"  step: {label}", fmt_us(a), fmt_us(d), f"{a / d:.3f}", "—", "—")
        wl = t("folder_status_step/read_path/direct_with_length")
        if wl:
            d = t("folder_status_step/read_path/direct")
            row("  step: GetWindowTextLengthA + GetWindowTextA, direct", fmt_us(wl), fmt_us(d),
                f"{wl / d:.3f}", "—", "—")

    # 3. Hide and Restore.
    for kind, label in (("hide_restore_box_answered", "Hide + Restore, boxes answered by the tests' BoxAnswerer"),
                        ("hide_restore_box_hooked", "Hide + Restore, boxes closed at once (CBT hook)"),
                        ("move_file_pair", "MoveFileA there and back, alone")):
        one = t(f"{kind}/1")
        for files in (1, 1000, 100000):
            v = t(f"{kind}/{files}")
            if v is None:
                continue
            if files == 1:
                row(f"{label}: 1 file", fmt_us(v), "—", "—", "flat", "—")
            else:
                r = v / one if one else float("nan")
                row(f"{label}: {files:,} files", fmt_us(v), fmt_us(one) + " (1 file)", f"{r:.3f}",
                    f"≤ {FLAT_RATIO} (flat)", verdict(r <= FLAT_RATIO))

    boxes = t("message_box_pair")
    if boxes:
        row("  diagnostic: the two MessageBoxA alone, closed at once", fmt_us(boxes), "—", "—",
            "—", "—")

    # 4. Names per drop.
    for kind, label in (("code_page", "in the code page"), ("utf16", "as UTF-16")):
        values = {n: t(f"names_per_drop/{kind}/{n}") for n in (1000, 10000, 100000)}
        if not all(values.values()):
            continue
        row(f"Names per drop ({label}): 1,000 / 10,000 / 100,000 names",
            " / ".join(fmt_us(values[n]) for n in (1000, 10000, 100000)), "—", "—", "linear", "—")
        r = values[100000] / values[10000]
        row(f"  100,000 against 10,000 names ({label})", fmt_us(values[100000]),
            fmt_us(values[10000]), f"{r:.2f}", f"≤ {LINEAR_RATIO} (linear: about 10)",
            verdict(r <= LINEAR_RATIO))

    # 5. Footprint.
    size = int(facts.get("exe_bytes", "0"))
    icons = facts.get("icon_groups", "")
    row(f"kestrune.exe size (icon groups: {icons or 'none'})", f"{size:,} B ({size / KB:.1f} KB)",
        "—", "—", "≤ 150 KB", verdict(size <= 150 * KB and bool(icons)))
    foreign = facts.get("non_system_imports", "")
    row("DLL imports", facts.get("imports", ""), "—", "—", "system DLLs only",
        verdict(not foreign))
    if k and b:
        r = ratios["kestrune"]["ws"]
        row("Working set once idle (median)", f"{k['ws'] / MB:.2f} MB", f"{b['ws'] / MB:.2f} MB",
            f"{r:.3f}", "≤ 1.1", verdict(r <= 1.1))
        rc = ratios["kestrune"]["commit"]
        row("  diagnostic: private commit (PagefileUsage)", f"{k['commit'] / MB:.2f} MB",
            f"{b['commit'] / MB:.2f} MB", f"{rc:.3f}", "—", "—")
        s = medians.get("bare_system")
        if s:
            row("  diagnostic: working set, bare window + kestrune's DLLs",
                f"{s['ws'] / MB:.2f} MB", f"{b['ws'] / MB:.2f} MB",
                f"{ratios['bare_system']['ws']:.3f}", "—", "—")

    if errors:
        for name, message in sorted(errors.items()):
            notes.append(f"- benchmark {name} failed: {message}")
    def dlls(name):
        return {m.lower() for m, _ in modules.get(name, []) if not m.lower().endswith(".exe")}
    extra = sorted(dlls("kestrune") - dlls("bare"))
    if extra:
        notes.append("- DLLs loaded by kestrune.exe and not by the bare window: " + ", ".join(extra))
    cvs = [(name, spreads.get(f"folder_status/{name}/real_time")) for name in ("runtime", "direct")]
    if all(cv is not None for _, cv in cvs):
        notes.append("- folder status, spread of the repetitions (coefficient of variation): " +
                     ", ".join(f"{name} {cv * 100:.1f} %" for name, cv in cvs))
    if n:
        ks, bs = rounds.get("kestrune", []), rounds.get("bare", [])
        notes.append(f"- start-up spread (min–max): kestrune {min(ks):.1f}–{max(ks):.1f} ms, "
                     f"bare {min(bs):.1f}–{max(bs):.1f} ms")

    out = []
    out.append("# Kestrune benchmarks")
    out.append("")
    out.append(f"Machine: {facts.get('cpu', '?')}, {facts.get('nproc', '?')} CPUs; "
               f"{facts.get('wine', '?')}; {facts.get('when', '')}")
    out.append(f"Command: `{facts.get('command', 'scripts/bench.sh')}`")
    out.append(f"Google Benchmark {facts.get('benchmark_version', '?')} (MinGW build, under Wine), "
               f"median of {facts.get('repetitions', '?')} repetitions, real time; "
               f"start-up from a Win32 driver inside Wine, programs alternating.")
    out.append("")
    out.append("| Measure | Kestrune | Baseline | Ratio | Target | Met |")
    out.append("|---|---|---|---|---|---|")
    for r in rows:
        out.append("| " + " | ".join(r) + " |")
    if notes:
        out.append("")
        out.extend(notes)
    text = "\n".join(out) + "\n"
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(text)
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
