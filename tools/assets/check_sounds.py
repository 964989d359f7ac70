# The asset check's sounds: each Ogg Vorbis file parsed page by page (every
# CRC checked), its length, rate and peak, and rebuilt from its recipe.
import os
import shutil
import struct
import subprocess
import tempfile
import wave

from check_common import compare, read_bytes, run_builder


def _crc_table():
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else (r << 1)
        table.append(r & 0xFFFFFFFF)
    return table


OGG_CRC = _crc_table()


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc = ((crc << 8) & 0xFFFFFFFF) ^ OGG_CRC[((crc >> 24) ^ byte) & 0xFF]
    return crc


def read_ogg_vorbis(data):
    """Parses Ogg pages (checking every CRC) and the Vorbis headers.
    Returns channels, rate, samples (the last granule position), vendor and
    the number of logical streams. Raises ValueError when malformed."""
    pos = 0
    packets, current = [], bytearray()
    serials = set()
    last_granule = None
    while pos < len(data):
        if data[pos:pos + 4] != b"OggS" or pos + 27 > len(data):
            raise ValueError(f"no Ogg page at byte {pos}")
        granule, serial, _, crc, segments = struct.unpack("<qIIIB", data[pos + 6:pos + 27])
        table_end = pos + 27 + segments
        if table_end > len(data):
            raise ValueError("truncated page")
        lacing = data[pos + 27:table_end]
        end = table_end + sum(lacing)
        if end > len(data):
            raise ValueError("truncated page")
        page = bytearray(data[pos:end])
        page[22:26] = b"\0\0\0\0"
        if ogg_crc(page) != crc:
            raise ValueError(f"bad CRC in the page at byte {pos}")
        serials.add(serial)
        body = data[table_end:end]
        at = 0
        for size in lacing:
            current += body[at:at + size]
            at += size
            if size < 255:
                packets.append(bytes(current))
                current = bytearray()
        if granule != -1:
            last_granule = granule
        pos = end
    if len(packets) < 2 or packets[0][:7] != b"\x01vorbis" or len(packets[0]) < 16:
        raise ValueError("no Vorbis identification header")
    channels, rate = struct.unpack("<BI", packets[0][11:16])
    if packets[1][:7] != b"\x03vorbis" or len(packets[1]) < 11:
        raise ValueError("no Vorbis comment header")
    vendor_length = struct.unpack("<I", packets[1][7:11])[0]
    vendor = packets[1][11:11 + vendor_length].decode("utf-8", "replace")
    return {"channels": channels, "rate": rate, "samples": last_granule or 0,
            "vendor": vendor, "streams": len(serials)}


def decoded_peak(path, scratch):
    """The peak of the decoded sound (0..1), or None without a decoder."""
    oggdec = shutil.which("oggdec")
    if oggdec:
        out = os.path.join(scratch, "peak.wav")
        subprocess.run([oggdec, "--quiet", "-o", out, path], check=True)
        with wave.open(out, "rb") as w:
            frames = w.readframes(w.getnframes())
        count = len(frames) // 2
        values = struct.unpack(f"<{count}h", frames[:count * 2])
        return max(abs(v) for v in values) / 32768.0
    sox = shutil.which("sox")
    if sox:
        done = subprocess.run([sox, path, "-n", "stat"], stderr=subprocess.PIPE, text=True, check=True)
        peak = 0.0
        for line in done.stderr.splitlines():
            if line.startswith(("Maximum amplitude", "Minimum amplitude")):
                peak = max(peak, abs(float(line.split(":")[1])))
        return peak
    return None


SOUNDS = ["death", "next", "pickup", "select"]


def check_sounds(report, root):
    assets = os.path.join(root, "assets")
    vendors = {}
    with tempfile.TemporaryDirectory() as scratch:
        peaks_skipped = False
        for name in SOUNDS:
            path = os.path.join(assets, name + ".ogg")
            if not report.check(os.path.exists(path), f"{path} is missing"):
                continue
            try:
                info = read_ogg_vorbis(read_bytes(path))
            except ValueError as exc:
                report.fault(f"{path}: {exc}")
                continue
            vendors[name] = info["vendor"]
            seconds = info["samples"] / info["rate"] if info["rate"] else 0.0
            print(f"{name}.ogg: {info['channels']} channel(s), {info['rate']} Hz, "
                  f"{seconds:.3f} s", end="")
            report.check(info["streams"] == 1, f"{path}: expected one stream")
            report.check(info["channels"] == 1, f"{path}: must be mono")
            report.check(info["rate"] in (22050, 44100), f"{path}: rate {info['rate']} Hz")
            report.check(0.02 < seconds < 0.5, f"{path}: lasts {seconds:.3f} s, must be under 0.5 s")
            peak = decoded_peak(path, scratch)
            if peak is None:
                print()
                peaks_skipped = True
                continue
            print(f", peak {peak:.3f}")
            report.check(0.8 <= peak < 0.95, f"{path}: peak {peak:.3f}, should be near 0.89 and not clip")
        if peaks_skipped:
            report.skip("neither oggdec nor sox is installed: peaks are not checked")

        out = os.path.join(scratch, "built")
        status = run_builder("build_sounds.py", [out])
        if status == 3:
            report.skip("oggenc is missing (vorbis-tools): the sounds are not rebuilt")
            return
        if status != 0:
            report.fault("build_sounds.py failed")
            return
        for name in SOUNDS:
            built, committed = os.path.join(out, name + ".ogg"), os.path.join(assets, name + ".ogg")
            if name in vendors:
                fresh = read_ogg_vorbis(read_bytes(built))["vendor"]
                if fresh != vendors[name]:
                    # Another Vorbis library encodes other bytes from the same samples.
                    report.skip(f"{name}.ogg was encoded by '{vendors[name]}', this machine "
                                f"has '{fresh}': bytes not compared")
                    continue
            compare(report, built, committed)
