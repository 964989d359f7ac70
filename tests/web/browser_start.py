"""Starting a browser for the tests, for both drivers (cdp.py, bidi.py): the
process is started, its standard error read by a thread that keeps its last
lines, and its start-up waited for until it names its endpoint. A browser that
does not start is explained by those lines, and its profile folder removed."""
import collections
import queue
import shutil
import subprocess
import threading
import time

STDERR_LINES_SHOWN = 20
START_SECONDS = 60


class BrowserProcess:
    """A browser process: proc, stderr_tail (its last lines of standard
    error) and listening_line, the line with which it named its endpoint."""

    def __init__(self, argv, env, listening, name, endpoint, profile):
        self.proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True, env=env)
        self.stderr_tail = collections.deque(maxlen=STDERR_LINES_SHOWN)
        lines = queue.Queue()
        self.reader = threading.Thread(target=self._read_stderr, args=(lines, listening), daemon=True)
        self.reader.start()
        self.listening_line = None
        deadline = time.monotonic() + START_SECONDS
        while self.listening_line is None:
            try:
                line = lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                line = None
            if line is None:  # it closed standard error, or the minute is up
                self._fail(name, endpoint, profile)
            if listening in line:
                self.listening_line = line

    def _read_stderr(self, lines, listening):
        """Keeps the last lines of standard error; hands each to `lines`
        until the listening line came, and None at its end."""
        for line in self.proc.stderr:
            self.stderr_tail.append(line.rstrip("\n"))
            if lines is not None:
                lines.put(line)
                if listening in line:
                    lines = None
        if lines is not None:
            lines.put(None)

    def _fail(self, name, endpoint, profile):
        self.proc.kill()
        status = self.proc.wait()
        self.reader.join(10)
        shutil.rmtree(profile, ignore_errors=True)
        tail = "\n".join("    " + line for line in self.stderr_tail) or "    (nothing)"
        raise RuntimeError("%s did not start its %s (exit status %s); "
                           "the last lines of its standard error:\n%s" % (name, endpoint, status, tail))
