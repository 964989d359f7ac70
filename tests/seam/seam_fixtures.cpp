// Writers for the seam tests' own PNG, TrueType and WAV files.
#include "seam_fixtures.hpp"

#include <algorithm>
#include <array>

namespace {

// Builds PNG, TrueType and WAV files in memory by appending fields to byte strings. PNG and font
// fields go through the big-endian writers, WAV fields and deflate block lengths through the
// little-endian ones. An image becomes filtered rows, then a zlib stream, then checksummed chunks.
// A font is built table by table, outlines before the directory, because the offsets depend on the
// finished sizes.
void put16(std::string& s, unsigned v) {
    s.push_back(char((v >> 8) & 0xFF));
    s.push_back(char(v & 0xFF));
}
void put32(std::string& s, uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xFFFF);
}
void put16le(std::string& s, unsigned v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
void put32le(std::string& s, uint32_t v) {
    put16le(s, v & 0xFFFF);
    put16le(s, v >> 16);
}

// The CRC-32 that PNG uses, low bit first. Each table entry is one byte value taken through eight
// shift steps, so an input byte costs one lookup; the table is built once, on the first call.
uint32_t crc32(const std::string& bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The length counts only the data, while the checksum covers type and data together. IEND
// therefore has length 0 but still a checksum over its four letters.
void chunk(std::string& png, const char* type, const std::string& data) {
    put32(png, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, crc32(body));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlib_stored(const std::string& raw) {
    std::string z = "\x78\x01";
    size_t at = 0;
    // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465,
    // with only the second marked last. Testing at the end gives empty input its one final block.
    do {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        put16le(z, unsigned(n));
        // The length is repeated with its bits inverted, which a decoder compares with the first
        // copy.
        put16le(z, unsigned(~n & 0xFFFF));
        z.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes closes the stream, high byte first. The bytes must be
    // read as unsigned, or values above 127 would be subtracted.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    return z;
}

int channels_of(int color_type) {
    switch (color_type) {
        case PNG_GRAY: return 1;
        case PNG_RGB: return 3;
        case PNG_PALETTE: return 1;
        case PNG_GRAY_ALPHA: return 2;
        default: return 4;
    }
}

}  // namespace

// The chunk order matters: the palette comes before its alphas, and both before the image data.
// The pixels must fill h whole rows, since each row is copied by pointer without a length check.
std::string png_bytes(int w, int h, int color_type, const std::vector<uint8_t>& pixels,
                      const std::vector<uint8_t>& palette, const std::vector<uint8_t>& alphas) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put32(ihdr, uint32_t(w));
    put32(ihdr, uint32_t(h));
    ihdr += char(8);
    ihdr += char(color_type);
    ihdr += std::string(3, '\0');  // deflate, adaptive filters, no interlace
    chunk(png, "IHDR", ihdr);
    if (color_type == PNG_PALETTE) chunk(png, "PLTE", std::string(palette.begin(), palette.end()));
    if (!alphas.empty()) chunk(png, "tRNS", std::string(alphas.begin(), alphas.end()));
    std::string raw;
    size_t row = size_t(w) * size_t(channels_of(color_type));
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');  // filter: none
        raw.append(reinterpret_cast<const char*>(pixels.data()) + size_t(y) * row, row);
    }
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", "");
    return png;
}

// ---- TrueType ----------------------------------------------------------------

namespace {

// A component takes precedence over rectangles. A glyph with neither yields no bytes, which is how
// a font marks a blank glyph.
std::string glyph_outline(const test_glyph& g) {
    std::string out;
    if (g.component >= 0) {
        put16(out, 0xFFFF);  // numberOfContours -1: composite
        put16(out, 0);
        put16(out, 0);
        put16(out, 1024);
        put16(out, 1024);
        put16(out, 0x0003);  // ARG_1_AND_2_ARE_WORDS | ARGS_ARE_XY_VALUES
        put16(out, unsigned(g.component));
        put16(out, unsigned(int16_t(g.dx)) & 0xFFFF);
        put16(out, unsigned(int16_t(g.dy)) & 0xFFFF);
        return out;
    }
    if (g.rects.empty()) return out;
    int x0 = g.rects[0].x0, y0 = g.rects[0].y0, x1 = g.rects[0].x1, y1 = g.rects[0].y1;
    for (const test_rect& r : g.rects) {
        x0 = std::min(x0, r.x0);
        y0 = std::min(y0, r.y0);
        x1 = std::max(x1, r.x1);
        y1 = std::max(y1, r.y1);
    }
    put16(out, unsigned(g.rects.size()));
    for (int v : {x0, y0, x1, y1}) put16(out, unsigned(int16_t(v)) & 0xFFFF);
    // Each contour is named by the index of its last point: 3, 7, 11 and so on.
    for (size_t i = 0; i < g.rects.size(); ++i) put16(out, unsigned(i * 4 + 3));
    put16(out, 0);  // no instructions
    size_t points = g.rects.size() * 4;
    out.append(points, char(1));  // on-curve, long coordinates
    std::vector<std::pair<int, int>> pts;
    for (const test_rect& r : g.rects) {
        // Clockwise, as TrueType outer contours run.
        pts.push_back({r.x0, r.y0});
        pts.push_back({r.x0, r.y1});
        pts.push_back({r.x1, r.y1});
        pts.push_back({r.x1, r.y0});
    }
    // Coordinates are stored as steps from the previous point, all x before all y, and the running
    // value carries over between contours. For 'A' the x steps are 128, 0, 512, 0 and the y steps
    // 0, 640, 0, -640.
    int last = 0;
    for (auto& p : pts) {
        put16(out, unsigned(int16_t(p.first - last)) & 0xFFFF);
        last = p.first;
    }
    last = 0;
    for (auto& p : pts) {
        put16(out, unsigned(int16_t(p.second - last)) & 0xFFFF);
        last = p.second;
    }
    if (out.size() % 2) out.push_back('\0');
    return out;
}

}  // namespace

std::string ttf_bytes(const std::vector<test_glyph>& glyphs, int ascender, int descender) {
    const unsigned n = unsigned(glyphs.size());
    std::string head;
    put32(head, 0x00010000);
    put32(head, 0x00010000);
    put32(head, 0);
    put32(head, 0x5F0F3CF5);
    put16(head, 0);
    put16(head, 1024);          // units per em
    head.append(16, '\0');      // created, modified
    for (int v : {0, descender, 1100, ascender}) put16(head, unsigned(int16_t(v)) & 0xFFFF);
    put16(head, 0);
    put16(head, 8);
    put16(head, 2);
    put16(head, 1);             // long loca offsets
    put16(head, 0);

    std::string hhea;
    put32(hhea, 0x00010000);
    put16(hhea, unsigned(int16_t(ascender)) & 0xFFFF);
    put16(hhea, unsigned(int16_t(descender)) & 0xFFFF);
    put16(hhea, 0);
    put16(hhea, 1100);
    hhea.append(22, '\0');
    put16(hhea, n);             // every glyph has a long metric
    std::string maxp;
    put32(maxp, 0x00005000);
    put16(maxp, n);

    std::string hmtx, glyf, loca;
    for (const test_glyph& g : glyphs) {
        put16(hmtx, unsigned(g.advance));
        put16(hmtx, 0);
        // The offset is taken before the outline is added, and one more follows the loop, so a
        // glyph's length is the next offset minus its own. Equal offsets mean a blank glyph.
        put32(loca, uint32_t(glyf.size()));
        glyf += glyph_outline(g);
    }
    put32(loca, uint32_t(glyf.size()));

    // cmap: one format 4 segment per character, then the closing segment.
    std::vector<std::pair<int, int>> map;  // codepoint, glyph
    for (unsigned i = 0; i < n; ++i)
        if (glyphs[i].codepoint >= 0) map.push_back({glyphs[i].codepoint, int(i)});
    // Format 4 needs its segments in ascending order of character code, whatever order the glyphs
    // came in.
    std::sort(map.begin(), map.end());
    unsigned segs = unsigned(map.size()) + 1;
    std::string sub;
    put16(sub, 4);
    // Eight 16-bit fields outside the arrays, plus four arrays of one 16-bit entry per segment.
    // Six mapped characters give 7 segments and 72 bytes.
    put16(sub, 16 + 8 * segs);
    put16(sub, 0);
    put16(sub, segs * 2);
    put16(sub, 0);
    put16(sub, 0);
    put16(sub, 0);
    for (auto& m : map) put16(sub, unsigned(m.first));
    put16(sub, 0xFFFF);
    put16(sub, 0);
    for (auto& m : map) put16(sub, unsigned(m.first));
    put16(sub, 0xFFFF);
    // Readers add this delta to the code modulo 65536. 'A' is code 65 and glyph 2, so -63 is
    // stored as 0xFFC1. The closing segment's delta of 1 wraps 0xFFFF to glyph 0.
    for (auto& m : map) put16(sub, unsigned(m.second - m.first) & 0xFFFF);
    put16(sub, 1);
    for (unsigned i = 0; i < segs; ++i) put16(sub, 0);
    std::string cmap;
    put16(cmap, 0);
    put16(cmap, 1);
    put16(cmap, 3);
    put16(cmap, 1);
    put32(cmap, 12);
    cmap += sub;

    std::vector<std::pair<std::string, std::string>> tables = {
        {"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
        {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    std::string font;
    put32(font, 0x00010000);
    put16(font, unsigned(tables.size()));
    // These three search fields follow from exactly seven tables: 4 * 16 = 64, log2 of 4 = 2, and
    // 7 * 16 - 64 = 48. Adding or removing a table can change them.
    put16(font, 64);
    put16(font, 2);
    put16(font, 48);
    uint32_t offset = 12 + 16 * uint32_t(tables.size());
    std::string body;
    // Tables are listed by ascending tag, as the directory requires. Padding each to four bytes
    // before it is appended keeps the next offset aligned; the first table starts at 12 + 16 * 7 =
    // 124.
    for (auto& t : tables) {
        while (t.second.size() % 4) t.second.push_back('\0');
        font += t.first;
        put32(font, 0);
        put32(font, offset + uint32_t(body.size()));
        put32(font, uint32_t(t.second.size()));
        body += t.second;
    }
    return font + body;
}

// A glyph's position is its index, so the 2 in the last entry refers to 'A' and must change if
// that glyph moves.
std::vector<test_glyph> test_font_glyphs() {
    return {
        {-1, 600, {}},
        {' ', 1024, {{0, 0, 1024, 896}}},
        {'A', 1024, {{128, 0, 640, 640}}},
        {'i', 512, {{128, 0, 384, 512}}},
        {'_', 1024, {{0, -128, 1024, 0}}},
        {'W', 1100, {}},
        {'C', 1024, {}, 2, 256, 0},
    };
}

std::string test_font_bytes() { return ttf_bytes(test_font_glyphs(), 896, -128); }

// ---- WAV -----------------------------------------------------------------------

std::string wav_bytes(int rate, int frames, int16_t value) {
    std::string w = "RIFF";
    // A frame is two channels of two bytes, so 44100 frames take 176400 bytes. The RIFF size adds
    // 36, the part of the 44-byte header that follows the size field.
    uint32_t data_bytes = uint32_t(frames) * 4;
    put32le(w, 36 + data_bytes);
    w += "WAVEfmt ";
    put32le(w, 16);
    put16le(w, 1);  // PCM
    put16le(w, 2);
    put32le(w, uint32_t(rate));
    put32le(w, uint32_t(rate) * 4);
    put16le(w, 4);
    put16le(w, 16);
    w += "data";
    put32le(w, data_bytes);
    for (int i = 0; i < frames * 2; ++i) put16le(w, unsigned(uint16_t(value)));
    return w;
}
