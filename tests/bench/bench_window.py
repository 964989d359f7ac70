#!/usr/bin/python3
"""Two builds of the game side by side in a real X window under Xvfb.

Each round starts build A and then build B (A B A B ...) on one private
Xvfb, shows the menu for a while, presses Enter, plays level 0 standing still,
and reads from outside the process:
  - exec to window mapped: from just before the exec to the window's MapNotify;
  - menu CPU: CPU time of all the game's threads over the menu's last part;
  - CPU per level frame: CPU time in level 0 per 1/60 s (the game's paced
    frame);
  - frame interval mean / p99 / max in level 0, and images shown per second,
    from the window's damage events (the X server reports each image it is
    sent; a build that sends only what changed sends none for a frame like
    the last);
  - steady RSS (at the end of level 0) and peak RSS;
  - then Escape: CPU per frame in the pause overlay over the same level,
    and its ratio to the level frame's;
  - the X server's CPU per frame in the level and in the pause overlay.
Optionally, the replay runner drawing every frame, in milliseconds a frame.
It prints the medians of each figure and their ratio A / B; it judges nothing.
A build may be given a window size (NAME=BINARY@WxH): its window is sized so
once the menu has settled, as a desktop that maximizes it would, and the
level is measured there; --screen sets Xvfb's screen to make room for it.
  (the same build at two sizes: --a opened=build/glimmerpath
   --b maximized=build/glimmerpath@1920x1080 --screen 1920x1080x24)

  taskset -c 12-14 /usr/bin/python3 tests/bench/bench_window.py \\
      --a sdl=build/glimmerpath --b other=/path/to/glimmerpath \\
      [--replay now=build/tools/replay/glimmerpath-replay --replay before=...] \\
      [--rounds 5] [--menu 2] [--level 8]

Needs Xvfb and xdotool (tools/deps.sh test). Uses only the standard library:
it speaks the few X requests it needs itself.
"""
import argparse
import os
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Damage events closer together than this belong to one presented frame (a
# frame may reach the server as several images).
SAME_FRAME_S = 0.004
# The first part of the menu holds the start-up's own work.
MENU_SETTLE_S = 0.5
LEVEL_SETTLE_S = 1.0


def pad4(n):
    return (4 - n % 4) % 4


class XConnection:
    """A minimal X11 client over the display's unix socket: enough to watch
    top-level windows map and to count a window's damage events."""

    def __init__(self, display_number):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect("/tmp/.X11-unix/X%d" % display_number)
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise RuntimeError("the X server refused the connection")
        extra = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        self.id_base, self.id_mask = struct.unpack_from("<II", extra, 4)
        vendor_len = struct.unpack_from("<H", extra, 16)[0]
        formats = extra[21]
        screen = 32 + vendor_len + pad4(vendor_len) + 8 * formats
        self.root = struct.unpack_from("<I", extra, screen)[0]
        self.next_id = 1
        self.seq = 0
        self.buffer = b""
        self.events = []  # (receipt time, 32 bytes)

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            data += chunk
        return data

    def new_id(self):
        rid = self.id_base | (self.next_id & self.id_mask)
        self.next_id += 1
        return rid

    def request(self, data):
        self.sock.sendall(data)
        self.seq = (self.seq + 1) & 0xFFFF
        return self.seq

    def reply(self, seq):
        """Reads until the reply to request seq; queues events met on the way."""
        while True:
            packet, when = self._packet(None)
            kind = packet[0]
            if kind == 1 and struct.unpack_from("<H", packet, 2)[0] == seq:
                return packet
            if kind == 0:
                raise RuntimeError("X error %d on request %d" % (packet[1], struct.unpack_from("<H", packet, 2)[0]))
            if kind > 1:
                self.events.append((when, packet))

    def _packet(self, timeout):
        while len(self.buffer) < 32:
            if timeout is not None:
                ready, _, _ = select.select([self.sock], [], [], timeout)
                if not ready:
                    return None, None
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            self.buffer += chunk
        when = time.monotonic()
        length = 32
        if self.buffer[0] == 1:
            length += struct.unpack_from("<I", self.buffer, 4)[0] * 4
            while len(self.buffer) < length:
                self.buffer += self._read(length - len(self.buffer))
        packet, self.buffer = self.buffer[:length], self.buffer[length:]
        return packet, when

    def pump(self, until):
        """Reads events until the monotonic time until."""
        while True:
            left = until - time.monotonic()
            if left <= 0:
                return
            packet, when = self._packet(left)
            if packet is None:
                return
            if packet[0] > 1:
                self.events.append((when, packet))

    def take_events(self):
        out, self.events = self.events, []
        return out

    def watch_top_level_maps(self):
        substructure_notify = 1 << 19
        self.request(struct.pack("<BxHIII", 2, 4, self.root, 0x800, substructure_notify))

    def query_extension(self, name):
        raw = name.encode()
        body = struct.pack("<Hxx", len(raw)) + raw + b"\0" * pad4(len(raw))
        seq = self.request(struct.pack("<BxH", 98, 1 + len(body) // 4) + body)
        r = self.reply(seq)
        if not r[8]:
            raise RuntimeError("the X server has no %s extension" % name)
        return r[9], r[10]  # major opcode, first event

    def start_damage(self):
        self.damage_opcode, self.damage_event = self.query_extension("DAMAGE")
        seq = self.request(struct.pack("<BBHII", self.damage_opcode, 0, 3, 1, 1))
        self.reply(seq)

    def watch_damage(self, window):
        raw_rectangles = 0
        self.request(struct.pack("<BBHIIBxxx", self.damage_opcode, 1, 4, self.new_id(), window, raw_rectangles))


def cpu_seconds(pid):
    """CPU time of every live thread of pid, from the scheduler's own count."""
    total = 0
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    except OSError:
        pass
    return total / 1e9


def memory_kib(pid):
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                fields[key] = int(value.split()[0])
    return fields.get("VmRSS", 0), fields.get("VmHWM", 0)


def frames_of(events, damage_event, window):
    times = []
    for when, packet in events:
        if (packet[0] & 0x7F) != damage_event:
            continue
        if struct.unpack_from("<I", packet, 4)[0] != window:
            continue
        if times and when - times[-1][-1] < SAME_FRAME_S:
            times[-1].append(when)
        else:
            times.append([when])
    return [group[0] for group in times]


def percentile(values, p):
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    k = min(len(ordered) - 1, max(0, int(round(p / 100.0 * (len(ordered) - 1)))))
    return ordered[k]


def one_round(x, display, binary, size, workdir, menu_s, level_s, pause_s, server_pid):
    x.take_events()
    env = dict(os.environ, DISPLAY=":%d" % display)
    start = time.monotonic()
    game = subprocess.Popen([binary], cwd=workdir, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    window = None
    deadline = start + 20
    mapped = None
    while window is None:
        if time.monotonic() > deadline or game.poll() is not None:
            game.kill()
            game.wait()
            raise RuntimeError("%s mapped no window" % binary)
        x.pump(time.monotonic() + 0.05)
        for when, packet in x.take_events():
            if (packet[0] & 0x7F) == 19 and not packet[12]:  # MapNotify, not override-redirect
                window = struct.unpack_from("<I", packet, 8)[0]
                mapped = when
                break
    x.watch_damage(window)
    # A build may map a window and replace it (SDL does, to try OpenGL on
    # it): the one that counts is the last mapped before the menu settles.
    settled = mapped + MENU_SETTLE_S
    while time.monotonic() < settled:
        x.pump(min(settled, time.monotonic() + 0.05))
        for when, packet in x.take_events():
            if (packet[0] & 0x7F) == 19 and not packet[12]:
                window = struct.unpack_from("<I", packet, 8)[0]
                mapped = when
                settled = mapped + MENU_SETTLE_S
                x.watch_damage(window)
    result = {"exec to window mapped (ms)": (mapped - start) * 1e3}
    if size:
        # At the screen's corner, so that all of it is on the screen.
        subprocess.run(["xdotool", "windowmove", str(window), "0", "0", "windowsize", str(window),
                        str(size[0]), str(size[1])], env=env, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    cpu0, t0 = cpu_seconds(game.pid), time.monotonic()
    x.pump(mapped + menu_s)
    cpu1, t1 = cpu_seconds(game.pid), time.monotonic()
    result["menu CPU (%)"] = (cpu1 - cpu0) / (t1 - t0) * 100

    hexwin = str(window)
    subprocess.run(["xdotool", "windowfocus", hexwin], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "Return"], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pressed = time.monotonic()
    x.pump(pressed + LEVEL_SETTLE_S)
    x.take_events()
    cpu2, server2, t2 = cpu_seconds(game.pid), cpu_seconds(server_pid), time.monotonic()
    x.pump(pressed + LEVEL_SETTLE_S + level_s)
    cpu3, server3, t3 = cpu_seconds(game.pid), cpu_seconds(server_pid), time.monotonic()
    frames = frames_of(x.take_events(), x.damage_event, window)
    rss, peak = memory_kib(game.pid)

    # The pause overlay over the same level.
    subprocess.run(["xdotool", "key", "Escape"], env=env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    paused = time.monotonic()
    x.pump(paused + LEVEL_SETTLE_S)
    x.take_events()
    cpu4, server4, t4 = cpu_seconds(game.pid), cpu_seconds(server_pid), time.monotonic()
    x.pump(paused + LEVEL_SETTLE_S + pause_s)
    cpu5, server5, t5 = cpu_seconds(game.pid), cpu_seconds(server_pid), time.monotonic()
    pause_frames = frames_of(x.take_events(), x.damage_event, window)
    game.kill()
    game.wait()

    intervals = [(b - a) * 1e3 for a, b in zip(frames, frames[1:])]
    if len(frames) < 2:
        raise RuntimeError("%s showed no frames in the level" % binary)
    # Per game frame at the paced 60 a second: a build that sends the X
    # server only what changed shows no new image for a frame like the last.
    level_frames, pause_frames_run = (t3 - t2) * 60, (t5 - t4) * 60
    result["CPU per level frame (ms)"] = (cpu3 - cpu2) * 1e3 / level_frames
    result["X server CPU per level frame (ms)"] = (server3 - server2) * 1e3 / level_frames
    result["game + X server per level frame (ms)"] = (result["CPU per level frame (ms)"] +
                                                      result["X server CPU per level frame (ms)"])
    result["CPU per pause frame (ms)"] = (cpu5 - cpu4) * 1e3 / pause_frames_run
    result["X server CPU per pause frame (ms)"] = (server5 - server4) * 1e3 / pause_frames_run
    result["pause / level frame CPU"] = result["CPU per pause frame (ms)"] / result["CPU per level frame (ms)"]
    result["images shown per second, level"] = len(frames) / (t3 - t2)
    result["images shown per second, pause"] = len(pause_frames) / (t5 - t4)
    result["frame interval mean (ms)"] = statistics.mean(intervals)
    result["frame interval p99 (ms)"] = percentile(intervals, 99)
    result["frame interval max (ms)"] = max(intervals)
    result["steady RSS (MiB)"] = rss / 1024
    result["peak RSS (MiB)"] = peak / 1024
    return result


def replay_ms_per_frame(runner, workdir, frames):
    """The runner's time per frame when it draws every frame: the slope
    between a run of frames and one of twice as many, best of three each."""
    script = os.path.join(workdir, "bench_replay.txt")
    solution = os.path.join(ROOT, "levels", "solutions", "full_run.txt")

    def write_prefix(n):
        lines, left = [], n
        with open(solution) as f:
            for line in f:
                parts = line.split(None, 1)
                if not parts or not parts[0].isdigit():
                    continue
                count = min(int(parts[0]), left)
                rest = parts[1].rstrip("\n") if len(parts) > 1 else ""
                lines.append(("%d %s" % (count, rest)).rstrip())
                left -= count
                if left == 0:
                    break
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        return n - left

    def seconds(n):
        real = write_prefix(n)
        best = float("inf")
        for _ in range(3):
            start = time.monotonic()
            subprocess.run([runner, "--shot", "%d:%s" % (real - 1, os.path.join(workdir, "last.png")), script],
                           cwd=workdir, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            best = min(best, time.monotonic() - start)
        return best, real

    t1, n1 = seconds(frames)
    t2, n2 = seconds(2 * frames)
    return (t2 - t1) * 1e3 / (n2 - n1)


def named(text):
    name, sep, path = text.partition("=")
    if not sep:
        name, path = os.path.basename(text), text
    return name, os.path.abspath(path)


def named_sized(text):
    """NAME=BINARY or NAME=BINARY@WxH: (name, path, (w, h) or None)."""
    text, at, size = text.partition("@")
    name, path = named(text)
    if not at:
        return name, path, None
    w, _, h = size.partition("x")
    return name, path, (int(w), int(h))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--a", required=True, type=named_sized, help="NAME=GAME_BINARY[@WxH]")
    ap.add_argument("--b", required=True, type=named_sized, help="NAME=GAME_BINARY[@WxH]")
    ap.add_argument("--screen", default="1280x720x24", help="Xvfb's screen, WxHxDEPTH")
    ap.add_argument("--replay", action="append", default=[], type=named,
                    help="NAME=REPLAY_RUNNER, timed drawing every frame (repeatable)")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--menu", type=float, default=2.0, help="seconds on the menu")
    ap.add_argument("--level", type=float, default=8.0, help="seconds measured in level 0")
    ap.add_argument("--pause", type=float, default=4.0, help="seconds measured in the pause overlay")
    ap.add_argument("--replay-frames", type=int, default=600)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="bench_window.")
    shutil.copytree(os.path.join(ROOT, "assets"), os.path.join(work, "assets"))
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", args.screen,
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        display = int(os.read(read_end, 16).decode().strip())
        os.close(read_end)
        x = XConnection(display)
        x.watch_top_level_maps()
        x.start_damage()

        runs = {args.a[0]: [], args.b[0]: []}
        for r in range(args.rounds):
            for name, binary, size in (args.a, args.b):
                runs[name].append(one_round(x, display, binary, size, work, args.menu, args.level,
                                            args.pause, xvfb.pid))
                print("round %d %s: %s" % (r + 1, name, ", ".join(
                    "%s %.2f" % (k.split(" (")[0], v) for k, v in runs[name][-1].items())), flush=True)

        replay = {}
        for r in range(max(1, args.rounds // 2)):
            for name, runner in args.replay:
                replay.setdefault(name, []).append(replay_ms_per_frame(runner, work, args.replay_frames))
    finally:
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)

    a, b = args.a[0], args.b[0]
    print()
    print("Medians of %d interleaved rounds (%.0f s menu, %.0f s level 0):" % (args.rounds, args.menu, args.level))
    print("| | %s | %s | ratio %s / %s |" % (a, b, a, b))
    print("|---|---|---|---|")
    for key in runs[a][0]:
        ma = statistics.median(r[key] for r in runs[a])
        mb = statistics.median(r[key] for r in runs[b])
        print("| %s | %.2f | %.2f | %.2f |" % (key, ma, mb, ma / mb if mb else float("nan")))
    if replay:
        first = args.replay[0][0]
        base = statistics.median(replay[first])
        print()
        print("Replay runner drawing every frame (ms a frame, median of %d):" % len(replay[first]))
        for name, _ in args.replay:
            m = statistics.median(replay[name])
            print("| %s | %.2f | ratio to %s %.2f |" % (name, m, first, m / base))


if __name__ == "__main__":
    sys.exit(main())
