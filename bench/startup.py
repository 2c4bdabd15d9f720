#!/usr/bin/env python3
"""Times the start-up to the first shown window as whole processes, the programs taking turns:
a bare Qt window (a QApplication and a QMainWindow with one label) and Pellavo with an empty history
and with 10,000 stored paths. Run through bench/run.

Under a display of its own (Xvfb) when there is one, so that the window system's costs count as on a
desktop; otherwise on Qt's offscreen platform, which the first line then says.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

from compare import run_once

GOAL = 1.3


def start_display():
    """Starts Xvfb on a free display; returns (process, display name), or (None, None) without one."""
    if not shutil.which("Xvfb"):
        return None, None
    read_end, write_end = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                             "1920x1080x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        proc.kill()
        return None, None
    return proc, f":{number}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, type=Path, help="the bench folder of the build")
    parser.add_argument("--work", type=Path, help="folder for the program folders (default: a temporary one)")
    parser.add_argument("--runs", type=int, default=11)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="pellavo-startup-", dir=args.work) as tmp:
        work = Path(tmp)
        runtime = work / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime))
        display, name = start_display()
        if display:
            env["DISPLAY"] = name
            env.pop("QT_QPA_PLATFORM", None)
            print(f"window system: Xvfb on {name}")
        else:
            env["QT_QPA_PLATFORM"] = "offscreen"
            print("window system: none (Xvfb missing), Qt's offscreen platform")
        try:
            programs = {"bare Qt window": [str(args.build / "bench_bare_window")],
                        # Any window with Japanese text loads a CJK font as well: shown beside, not judged by.
                        "bare Qt window, Japanese label": [str(args.build / "bench_bare_window"), "壁紙の設定"]}
            for count in (0, 10000):
                folder = work / f"history-{count}"
                folder.mkdir()
                subprocess.run([str(args.build / "bench_startup"), "--make-folder", str(folder), str(count)],
                               env=dict(env, QT_QPA_PLATFORM="offscreen"), check=True)
                label = "Pellavo, empty history" if count == 0 else f"Pellavo, {count:,} stored paths"
                programs[label] = [str(args.build / "bench_first_window"), str(folder)]
            times = {label: [] for label in programs}
            for run in range(args.runs + 1):
                for label, argv in programs.items():
                    seconds, _ = run_once(argv, env)
                    if run:  # the first round only warms the caches
                        times[label].append(seconds)
                print(f"start-up round {run}/{args.runs} done", file=sys.stderr, flush=True)
        finally:
            if display:
                display.kill()
                display.wait()

    bare = statistics.median(times["bare Qt window"])
    print(f"{args.runs} runs each, median, min and max wall time of the whole process to its first painted window")
    print(f"{'program':32} {'median ms':>10} {'min':>8} {'max':>8} {'× bare':>8}  goal")
    for label, values in times.items():
        median = statistics.median(values)
        ratio = median / bare
        judged = label.startswith("Pellavo")
        verdict = f"≤ {GOAL} × bare: {'PASS' if ratio <= GOAL else 'FAIL'}" if judged else ""
        print(f"{label:32} {median * 1000:10.1f} {min(values) * 1000:8.1f} {max(values) * 1000:8.1f} "
              f"{ratio:8.2f}  {verdict}")


if __name__ == "__main__":
    main()
