// The icon scaler: nearest-neighbour to a square size, the picture centred on
// transparency when it is not square, and clear failures on bad input.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "desktop_support.hpp"
#include "testdir.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the icon scaler as a separate program on small generated PNGs and checks its exit status,
// messages and output pixels. Each art pixel's colour is computed from its position, so a test can
// work out the expected colour without keeping the source picture. The scaling tests write art,
// run the scaler, read the icon back and compare it pixel by pixel. The failure tests expect
// status 1 for files that cannot be read or written and 2 for bad arguments.
struct rgba_t {
    unsigned char r, g, b, a;
    bool operator==(const rgba_t&) const = default;
};

// Every pixel of the art different: x in red, y in green, a changing alpha.
rgba_t art_pixel(int x, int y) {
    // The casts keep the low eight bits: x = 47 gives 329, stored as 73. Both factors are odd, so
    // coordinates below 256 still get distinct values. Alpha cycles through 255, 215, 175 and 135,
    // never 0, which keeps art distinct from transparent padding.
    return rgba_t{(unsigned char)(x * 7), (unsigned char)(y * 11), 200,
                  (unsigned char)(255 - (x + y) % 4 * 40)};
}

void write_art(const std::string& path, int w, int h) {
    std::vector<rgba_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(art_pixel(x, y));
    ASSERT_NE(stbi_write_png(path.c_str(), w, h, 4, pixels.data(), w * 4), 0);
}

struct picture_t {
    int w = 0, h = 0;
    std::vector<rgba_t> pixels;
    rgba_t at(int x, int y) const { return pixels[size_t(y) * size_t(w) + size_t(x)]; }
};

picture_t read_picture(const std::string& path) {
    picture_t p;
    int channels = 0;
    // The last argument makes stb_image deliver four channels whatever the file holds, which the
    // cast to rgba_t below relies on.
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &channels, 4);
    // An unreadable icon becomes a 0 by 0 picture, so the callers' width assertion stops the test
    // before at() indexes an empty vector.
    if (!data) return picture_t{};
    p.pixels.assign(reinterpret_cast<rgba_t*>(data), reinterpret_cast<rgba_t*>(data) + p.w * p.h);
    stbi_image_free(data);
    return p;
}

command_result_t scale(const std::string& in, const std::string& size, const std::string& out) {
    return run_command({GLIMMERPATH_ICON_SCALE, in, size, out});
}

struct scale_case_t {
    int w, h, size;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// scale_case_t.
void PrintTo(const scale_case_t& c, std::ostream* os) {
    *os << c.w << "x" << c.h << " to " << c.size;
}

class IconScale : public ::testing::TestWithParam<scale_case_t> {};

// Each destination pixel shows the art pixel under its centre, on a square of
// side max(w, h) with the art in the middle; outside the art it is transparent.
TEST_P(IconScale, EveryPixelIsTheArtPixelUnderItsCentre) {
    const scale_case_t c = GetParam();
    scoped_workdir dir;
    write_art("art.png", c.w, c.h);
    command_result_t r = scale("art.png", std::to_string(c.size), "icon.png");
    ASSERT_EQ(r.status, 0) << r.out;
    picture_t icon = read_picture("icon.png");
    ASSERT_EQ(icon.w, c.size);
    ASSERT_EQ(icon.h, c.size);
    const int side = std::max(c.w, c.h);
    const double step = double(side) / c.size;
    for (int y = 0; y < c.size; ++y)
        for (int x = 0; x < c.size; ++x) {
            // For 5x12 to 64, side is 12 and step 0.1875. Column 16 has its centre at 3.09, which
            // floors to 3; less the margin 7 / 2 = 3 that is art column 0. Column 15 gives -1 and
            // is transparent. The odd margin of 7 leaves 3 columns on the left and 4 on the right.
            const int ax = int(std::floor((x + 0.5) * step)) - (side - c.w) / 2;
            const int ay = int(std::floor((y + 0.5) * step)) - (side - c.h) / 2;
            const bool inside = ax >= 0 && ax < c.w && ay >= 0 && ay < c.h;
            const rgba_t want = inside ? art_pixel(ax, ay) : rgba_t{0, 0, 0, 0};
            ASSERT_EQ(icon.at(x, y), want) << "at " << x << "," << y;
        }
}

// Covers an unchanged size, enlarging and shrinking by whole and fractional factors, and art that
// is wider or taller than square.
INSTANTIATE_TEST_SUITE_P(Sizes, IconScale,
                         ::testing::Values(scale_case_t{16, 16, 16}, scale_case_t{16, 16, 24},
                                           scale_case_t{16, 16, 256}, scale_case_t{32, 32, 24},
                                           scale_case_t{48, 48, 16}, scale_case_t{16, 8, 48},
                                           scale_case_t{5, 12, 64}));

TEST(IconScaleBlocks, AWholeFactorRepeatsEachArtPixelAsASquareBlock) {
    scoped_workdir dir;
    write_art("art.png", 16, 16);
    ASSERT_EQ(scale("art.png", "128", "icon.png").status, 0);
    picture_t icon = read_picture("icon.png");
    ASSERT_EQ(icon.w, 128);
    // 128 / 16 makes blocks of 8, so icon column 15 shows art column 1. Integer division checks
    // this without the floating-point step used above.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(icon.at(x, y), art_pixel(x / 8, y / 8));
}

TEST(IconScaleInput, GreyArtBecomesOpaqueRgba) {
    scoped_workdir dir;
    const unsigned char grey[4] = {0, 85, 170, 255};
    ASSERT_NE(stbi_write_png("grey.png", 2, 2, 1, grey, 2), 0);
    ASSERT_EQ(scale("grey.png", "4", "icon.png").status, 0);
    picture_t icon = read_picture("icon.png");
    ASSERT_EQ(icon.w, 4);
    // Doubling 2x2 art puts one grey value in each quarter, so the four corners sample all of it.
    EXPECT_EQ(icon.at(0, 0), (rgba_t{0, 0, 0, 255}));
    EXPECT_EQ(icon.at(3, 0), (rgba_t{85, 85, 85, 255}));
    EXPECT_EQ(icon.at(0, 3), (rgba_t{170, 170, 170, 255}));
    EXPECT_EQ(icon.at(3, 3), (rgba_t{255, 255, 255, 255}));
}

TEST(IconScaleInput, UnreadableArtFailsWithoutWritingAnIcon) {
    scoped_workdir dir;
    write_file("not-a.png", "GIF89a, or rather nothing at all");
    // The explicit length of 16 keeps the zero bytes, where a plain C string would end at the
    // first. The file has a valid PNG signature but stops right after the first chunk's type.
    write_file("cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    for (const char* in : {"missing.png", "not-a.png", "cut.png"}) {
        SCOPED_TRACE(in);
        command_result_t r = scale(in, "16", "icon.png");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(in), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists("icon.png"));
    }
}

TEST(IconScaleInput, RejectsBadSizesAndArguments) {
    scoped_workdir dir;
    write_art("art.png", 4, 4);
    // In order: zero, negative, trailing letters, empty, too large, beyond 64 bits, then one
    // argument too few and one too many.
    const std::vector<std::vector<std::string>> calls = {
        {"art.png", "0", "icon.png"},     {"art.png", "-16", "icon.png"},
        {"art.png", "16px", "icon.png"},  {"art.png", "", "icon.png"},
        {"art.png", "4096", "icon.png"},  {"art.png", "99999999999999999999", "icon.png"},
        {"art.png", "16"},                {"art.png", "16", "icon.png", "extra"},
    };
    for (const auto& args : calls) {
        std::vector<std::string> argv{GLIMMERPATH_ICON_SCALE};
        argv.insert(argv.end(), args.begin(), args.end());
        command_result_t r = run_command(argv);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_NE(r.out.find("usage"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists("icon.png"));
}

TEST(IconScaleOutput, FailsWhenTheIconCannotBeWritten) {
    scoped_workdir dir;
    write_art("art.png", 4, 4);
    command_result_t r = scale("art.png", "16", "no such folder/icon.png");
    // The arguments are well formed here, so the status is 1 and not the usage error's 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
}

}  // namespace
