# What every part of the asset check shares: the report of faults and skips,
# the byte-for-byte comparison, and running a builder.
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SKIP = 77
PYTHON = sys.executable or "/usr/bin/python3"


class Report:
    def __init__(self, label=""):
        self.faults = []
        self.skipped = []
        self.label = label

    def fault(self, text):
        self.faults.append(text)
        print(f"{self.label}FAULT: {text}")

    def skip(self, text):
        self.skipped.append(text)
        print(f"{self.label}SKIPPED: {text}")

    def check(self, ok, text):
        if not ok:
            self.fault(text)
        return ok

    def status(self):
        if self.faults:
            return 1
        return SKIP if self.skipped else 0


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def compare(report, built, committed):
    if not os.path.exists(committed):
        report.fault(f"{committed} is missing")
        return
    if read_bytes(built) != read_bytes(committed):
        report.fault(f"{committed} differs from what its sources build "
                     "(run tools/assets/build_all.sh and commit the result)")


def run_builder(script, args):
    """Runs a builder; returns its exit status (3: a tool is missing)."""
    done = subprocess.run([PYTHON, os.path.join(HERE, script)] + args,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.stdout:
        print(done.stdout, end="")
    return done.returncode
