#!/usr/bin/python3
"""Writes the fuzzers' seed inputs into tools/fuzz/corpus/<fuzzer>/: a few
small files each, cut from the shipped assets and made by hand. Run it again
after the assets change; the seeds are committed, and the inputs kept from
earlier findings (regress_*) are left as they are."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
ASSETS = os.path.join(ROOT, 'assets')
CORPUS = os.path.join(ROOT, 'tools', 'fuzz', 'corpus')


def asset(name):
    with open(os.path.join(ASSETS, name), 'rb') as f:
        return f.read()


def write(fuzzer, name, data):
    folder = os.path.join(CORPUS, fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


# ---- The map and a run over it (layout in fuzz_map_play.cpp) ------------------

LEFT, RIGHT, JUMP, UP, DOWN, SELECT, BACK, PAD = (1 << i for i in range(8))


def map_input(setup, held, map_bytes):
    assert len(held) < 256
    return bytes([len(held), setup]) + bytes(held) + map_bytes


def map_seeds():
    shipped = asset('map.map')
    hold8 = 7 << 4
    run_right = [RIGHT] * 6 + [RIGHT | JUMP] * 3 + [RIGHT] * 10 + [JUMP, 0, LEFT | JUMP] * 5
    write('fuzz_map_play', 'empty', b'')
    write('fuzz_map_play', 'shipped_still', map_input(0, [], shipped))
    write('fuzz_map_play', 'shipped_run_level0', map_input(hold8, run_right, shipped))
    write('fuzz_map_play', 'shipped_pad_level3', map_input(hold8 | 3 | 0x80,
                                                          [PAD | b for b in run_right], shipped))
    # From the menu: play, pause, move down the entries, restart, back out.
    menu = [SELECT, 0, RIGHT, BACK, 0, DOWN, 0, SELECT, 0, BACK, 0, DOWN, 0, DOWN, 0, SELECT,
            0, DOWN, 0, SELECT, 0, BACK, 0, UP, 0, UP, 0, SELECT]
    write('fuzz_map_play', 'shipped_menu_pause_stats', map_input(0x08 | (3 << 4), menu, shipped))
    write('fuzz_map_play', 'thirty_rows', map_input(hold8, run_right, shipped[:30 * 240]))
    write('fuzz_map_play', 'one_row_short', map_input(hold8, run_right, shipped[:239]))


# ---- save.dat --------------------------------------------------------------------

def save_seeds():
    for name, text in [
        ('record', b'83456,80000,3,2'),
        ('time_only', b'1500'),
        ('empty', b''),
        ('negative_least', b'5,7,1,-3'),
        ('negatives', b'-1,-2,-3,-4'),
        ('huge', b'99999999999999999999,9223372036854775807,4294967295,2147483648'),
        ('garbled', b'12,abc,3,4'),
        ('spaces_and_line', b' 1, 2,3,4\n'),
    ]:
        write('fuzz_save', name, text)


def save_scan_seeds():
    # Byte 0 is the filler choice (fuzz_save_scan.cpp): 0 none; 0x80 | k for
    # 4096 - k blanks, 0xc0 | k for as many zeros.
    for name, text in [
        ('record', b'\x00' + b'83456,80000,3,2'),
        ('long_edges', b'\x00' + b'9223372036854775807,9223372036854775808,0,0'),
        ('long_edges_negative', b'\x00' + b'-9223372036854775808,-9223372036854775809,1,1'),
        ('int_wraps', b'\x00' + b'1,2,2147483648,-4294967297'),
        ('signs_and_blanks', b'\x00' + b'\t\n\v\f\r +5, -6,+,7'),
        ('hex_and_sign_only', b'\x00' + b'0x10,-'),
        ('nul_inside', b'\x00' + b'1,\x002,3'),
        ('many_digits', b'\x00' + b'1' * 5000 + b',2,3,4'),
        ('across_the_buffer_blanks', b'\x83' + b'123456,7,8,9'),
        ('across_the_buffer_zeros', b'\xc2' + b'123,45,6,7'),
    ]:
        write('fuzz_save_scan', name, text)


# ---- Replay scripts ------------------------------------------------------------------

def script_seeds():
    for name, text in [
        ('menu_play', b'1 ENTER\n30 RIGHT\n5 RIGHT SPACE\n# a comment\n\n10\n1 CLOSE\n'),
        ('pad_and_stick', b'2 PAD_A\n4 LX=-1 LY=+0.5\n3 PAD_LEFT PAD_B\n1 LX=1.0 LY=-1e0\n'),
        ('every_kind', b'1 ESCAPE P ENTER\n2 KP_ENTER F12 LEFT_SUPER\t  \r\n100000000\n'),
        ('faults', b'0\n1 NOPE\n1 LX=2\n1 LX=1 LX=1\n-3 UP\n'),
    ]:
        write('fuzz_replay_script', name, text)
    solution = os.path.join(ROOT, 'levels', 'solutions', 'full_run.txt')
    if os.path.exists(solution):
        with open(solution, 'rb') as f:
            write('fuzz_replay_script', 'full_run', f.read())


# ---- Pictures ----------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png(width, height, color_type, rows, extra=b''):
    ihdr = struct.pack('>IIBBBBB', width, height, 8, color_type, 0, 0, 0)
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', ihdr) + extra +
            png_chunk(b'IDAT', zlib.compress(raw)) + png_chunk(b'IEND', b''))


def image_seeds():
    tiles = asset('tiles.png')
    write('fuzz_image', 'tiles', tiles)
    write('fuzz_image', 'sprites', asset('sprites.png'))
    write('fuzz_image', 'icon', asset('icon.png'))
    write('fuzz_image', 'tiles_cut', tiles[:len(tiles) // 2])
    write('fuzz_image', 'rgba_2x2', png(2, 2, 6, [bytes([255, 0, 0, 255, 0, 255, 0, 128])] * 2))
    write('fuzz_image', 'palette_tRNS',
          png(2, 1, 3, [bytes([0, 1])], png_chunk(b'PLTE', bytes([0, 0, 0, 9, 8, 7])) +
              png_chunk(b'tRNS', bytes([0]))))
    write('fuzz_image', 'gray_3x1', png(3, 1, 0, [bytes([0, 128, 255])]))
    # A header that claims 100000 x 100000 pixels, over a tiny stream.
    write('fuzz_image', 'claims_huge', png(100000, 100000, 6, [bytes(16)]))


# ---- The font and the sounds --------------------------------------------------------------

def wav(frames):
    data = b''.join(struct.pack('<hh', (i * 997) % 20000 - 10000, 0) for i in range(frames))
    fmt = struct.pack('<HHIIHH', 1, 2, 22050, 22050 * 4, 4, 16)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + \
        struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


# ---- Sounds that decode to far more than they weigh ------------------------------

def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    return crc


def ogg_page(flags, granule, serial, sequence, packets):
    lacing = b''
    for p in packets:
        lacing += b'\xff' * (len(p) // 255) + bytes([len(p) % 255])
    assert len(lacing) <= 255
    head = b'OggS' + struct.pack('<BBqIII', 0, flags, granule, serial, sequence, 0) + \
        bytes([len(lacing)]) + lacing
    page = head + b''.join(packets)
    return page[:22] + struct.pack('<I', ogg_crc(page)) + page[26:]


def opus_hour():
    """An hour of Ogg Opus in 90 kB: packets of two empty 60 ms frames."""
    serial = 0x4F707573
    head = b'OpusHead' + struct.pack('<BBHIhB', 1, 1, 312, 48000, 0, 0)
    tags = b'OpusTags' + struct.pack('<I', 4) + b'seed' + struct.pack('<I', 0)
    pages = [ogg_page(2, 0, serial, 0, [head]), ogg_page(0, 0, serial, 1, [tags])]
    packet = bytes([3 << 3 | 3, 2])  # SILK 60 ms, code 3: two frames, both empty
    count, granule = 3600 * 1000 // 120, 0
    while count:
        n = min(count, 255)
        count -= n
        granule += n * 5760
        pages.append(ogg_page(4 if count == 0 else 0, granule, serial, len(pages), [packet] * n))
    return b''.join(pages)


def vorbis_hour_with_bad_header_page():
    """The hour of Vorbis silence with a second stream's first page beside its
    own, whose identification header names block sizes no decoder takes."""
    hour = open(os.path.join(CORPUS, 'fuzz_sound', 'regress_hour_of_silence'), 'rb').read()
    first_end = hour.index(b'OggS', 4)
    bad_id = b'\x01vorbis' + struct.pack('<IBIiiiBB', 0, 1, 22050, 0, 0, 0, 0x00, 1)
    return hour[:first_end] + ogg_page(2, 0, 0x0BAD, 0, [bad_id]) + hour[first_end:]


def wav_chunks(chunks):
    body = b'WAVE' + b''.join(name + struct.pack('<I', len(data)) + data +
                              (b'\0' if len(data) % 2 else b'') for name, data in chunks)
    return b'RIFF' + struct.pack('<I', len(body)) + body


def pcm_format(rate, channels, bits):
    return struct.pack('<HHIIHH', 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)


def tool_made(command, suffix):
    """What a sound tool writes: command(scratch folder, output path)."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, 'out' + suffix)
        subprocess.run(command(scratch, out), check=True)
        with open(out, 'rb') as f:
            return f.read()


def silence_vorbis(seconds):
    """Digital silence of this length at the game's 22.05 kHz, encoded as its
    sound builder does: a few hundred bytes, all long blocks."""
    def command(scratch, out):
        wav = os.path.join(scratch, 'in.wav')
        subprocess.run([shutil.which('sox'), '-n', '-r', '22050', '-c', '1', '-b', '16', wav,
                        'trim', '0', str(seconds)], check=True)
        return [shutil.which('oggenc'), '--quiet', '-q', '4', '-s', '1', wav, '-o', out]
    return tool_made(command, '.ogg')


def tone(kind, *options):
    """A twentieth of a second of a tone, written by sox as kind."""
    return tool_made(lambda scratch, out: [shutil.which('sox'), '-n', '-r', '22050', '-c', '1', *options,
                                           '-t', kind, out, 'synth', '0.05', 'sine', '440'], '.' + kind)


def mp3_frames(count):
    """MPEG-1 layer III frames (128 kb/s, 44.1 kHz) of nothing but zeros."""
    return (b'\xff\xfb\x90\x64' + bytes(413)) * count


def font_and_sound_seeds():
    font = asset('kongtext.ttf')
    write('fuzz_font', 'shipped', font)
    write('fuzz_font', 'shipped_cut', font[:len(font) // 3])
    write('fuzz_font', 'header_only', font[:12])
    sound = asset('select.ogg')
    write('fuzz_sound', 'select', sound)
    write('fuzz_sound', 'select_cut', sound[:len(sound) // 2])
    write('fuzz_sound', 'first_page', sound[:200])
    write('fuzz_sound', 'wav_64', wav(64))
    write('fuzz_sound', 'opus_hour', opus_hour())
    write('fuzz_sound', 'vorbis_hour_bad_header_page', vorbis_hour_with_bad_header_page())
    # 1244 s at 1 Hz, which the mixer's 44.1 kHz stereo makes 219 MB; the
    # second format chunk claims 192 kHz, a fraction of a second.
    samples = bytes(range(256)) * 4 + bytes(220)
    write('fuzz_sound', 'wav_two_formats', wav_chunks([(b'fmt ', pcm_format(1, 1, 8)),
                                                      (b'fmt ', pcm_format(192000, 1, 8)),
                                                      (b'data', samples)]))
    for seconds in ('9.9', '10', '10.1'):
        write('fuzz_sound', 'vorbis_silence_' + seconds.replace('.', '_') + 's', silence_vorbis(seconds))
    write('fuzz_sound', 'flac_tone', tone('flac'))
    write('fuzz_sound', 'aiff_tone', tone('aiff'))
    write('fuzz_sound', 'voc_tone', tone('voc'))
    write('fuzz_sound', 'mp3_zeros', mp3_frames(20))
    write('fuzz_sound', 'wav_24bit_extensible', tone('wav', '-b', '24', '-c', '3'))
    write('fuzz_sound', 'wav_float', tone('wav', '-e', 'floating-point', '-b', '32'))
    write('fuzz_sound', 'wav_ms_adpcm', tone('wav', '-e', 'ms-adpcm'))
    write('fuzz_sound', 'wav_one_hertz', wav_chunks([(b'LIST', b'INFOseed'), (b'fmt ', pcm_format(1, 1, 8)),
                                                    (b'data', samples)]))


def main():
    # Seeds made here are made afresh; inputs that once failed (regress_*) stay.
    if os.path.isdir(CORPUS):
        for fuzzer in os.listdir(CORPUS):
            folder = os.path.join(CORPUS, fuzzer)
            for name in os.listdir(folder):
                if not name.startswith('regress_'):
                    os.remove(os.path.join(folder, name))
    map_seeds()
    save_seeds()
    save_scan_seeds()
    script_seeds()
    image_seeds()
    font_and_sound_seeds()
    total = 0
    for fuzzer in sorted(os.listdir(CORPUS)):
        files = os.listdir(os.path.join(CORPUS, fuzzer))
        size = sum(os.path.getsize(os.path.join(CORPUS, fuzzer, f)) for f in files)
        total += size
        print(f'{fuzzer}: {len(files)} seeds, {size} bytes')
    print(f'all: {total} bytes')
    return 0


if __name__ == '__main__':
    sys.exit(main())
