#!/usr/bin/env python3
"""median_time.py FOLDER NAME COMMAND...

Runs COMMAND in a fresh FOLDER once to warm up (not counted), then 5 times, and prints
"NAME WALL USER KERNEL": the median wall time in seconds with that run's CPU times.
"""
import os
import shutil
import subprocess
import sys
import time

RUNS = 5


def main():
    folder, name, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    runs = []
    for i in range(RUNS + 1):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        start = time.monotonic()
        child = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - start
        if status != 0:
            sys.exit(f"{name}: {command[0]} failed with status {status}")
        if i > 0:
            runs.append((wall, usage.ru_utime, usage.ru_stime))
    shutil.rmtree(folder, ignore_errors=True)
    runs.sort()
    wall, user, kernel = runs[len(runs) // 2]
    print(name, f"{wall:.3f}", f"{user:.3f}", f"{kernel:.3f}")


if __name__ == "__main__":
    main()
