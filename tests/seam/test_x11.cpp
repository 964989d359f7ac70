// The window half on a real X display (a private Xvfb): the renderer it
// picks, the icon it accepts, and the same picture from SDL's OpenGL and
// software renderers.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "seam_fixtures.hpp"
#include "testdir.hpp"
#include "x11_session.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Mesa's GL driver leaves small allocations behind after SDL unloads it, from
// code that is gone by the time the leak check runs and so cannot be named in
// a suppression. Allocations made while one of these lives are not reported.
struct gl_driver_allocations_ignored {
#if defined(__SANITIZE_ADDRESS__)
    gl_driver_allocations_ignored() { __lsan_disable(); }
    ~gl_driver_allocations_ignored() { __lsan_enable(); }
#else
    ~gl_driver_allocations_ignored() {}  // nothing to ignore without the leak checker
#endif
};

struct SeamOnX : ::testing::Test {
    x_session x;
    scoped_workdir dir;
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(x_start(&x, false, &why)) << why;
        setenv("DISPLAY", x.display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        unsetenv("SDL_RENDER_DRIVER");
    }
    void TearDown() override {
        if (rl_window()) CloseWindow();
        SDL_Quit();
        x_stop(&x);
    }
};

int driver_index(const char* name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, name) == 0) return i;
    }
    return -1;
}

// What SDL's OpenGL renderer runs on here, or "" when there is none.
std::string gl_renderer_here() {
    gl_driver_allocations_ignored quiet;
    SDL_Window* w = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    if (!w) return "";
    std::string name;
    int index = driver_index("opengl");
    SDL_Renderer* r = index >= 0 ? SDL_CreateRenderer(w, index, SDL_RENDERER_ACCELERATED) : nullptr;
    if (r) {
        using get_string_fn = const unsigned char* (*)(unsigned int);
        auto get = reinterpret_cast<get_string_fn>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* s = get ? get(0x1F01) : nullptr;
        if (s) name = reinterpret_cast<const char*>(s);
        SDL_DestroyRenderer(r);
    }
    SDL_DestroyWindow(w);
    return name;
}

// The test frame: a row of tiles at fractional positions, opaque and
// translucent rectangles, and two lines of text at the game's size.
void draw_test_frame(Texture2D sheet, Font font) {
    ClearBackground(Color{20, 12, 28, 255});
    for (int i = 0; i < 9; ++i) {
        float x = 3.25f + 33.6f * float(i), y = 10.5f + 0.3f * float(i);
        DrawTexturePro(sheet, Rectangle{float(i % 2) * 8, 0, 8, 8}, Rectangle{x, y, 32, 32},
                       Vector2{0, 0}, 0, Color{255, 255, 255, 255});
    }
    DrawRectangle(10, 60, 100, 20, Color{230, 41, 55, 255});
    DrawRectangle(0, 70, 320, 60, Color{0, 0, 0, 210});
    DrawTextEx(font, "Ai_ A\niiA", Vector2{40.0f, 90.0f}, 20, 0, Color{0, 228, 48, 255});
    DrawTextEx(font, "AiA", Vector2{150.7f, 140.2f}, 32, 0, Color{255, 255, 255, 255});
}

void write_frame_assets() {
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            px.insert(px.end(), {uint8_t(x * 15), uint8_t(y * 30), uint8_t((x + y) * 8),
                                 uint8_t(x == 3 && y == 3 ? 0 : 255)});
    write_file("sheet.png", png_bytes(16, 8, PNG_RGBA, px));
    write_file("font.ttf", test_font_bytes());
}

// Draws the test frame with whatever renderer is attached and reads it back.
std::vector<uint8_t> render_test_frame(SDL_Renderer* r, int w, int h) {
    Texture2D sheet = LoadTexture("sheet.png");
    Font font = LoadFont("font.ttf");
    draw_test_frame(sheet, font);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4);
    UnloadFont(font);
    UnloadTexture(sheet);
    return pixels;
}

// The test frame through SDL's render driver number index on a new window.
bool render_on_gpu(int index, int w, int h, std::vector<uint8_t>* pixels) {
    gl_driver_allocations_ignored quiet;
    SDL_Window* win = SDL_CreateWindow("compare", 0, 0, w, h, SDL_WINDOW_SHOWN);
    if (!win) return false;
    SDL_Renderer* gpu = SDL_CreateRenderer(win, index, SDL_RENDERER_ACCELERATED);
    if (gpu) {
        rl_draw_attach(gpu);
        *pixels = render_test_frame(gpu, w, h);
        rl_draw_detach();
        SDL_DestroyRenderer(gpu);
    }
    SDL_DestroyWindow(win);
    return gpu != nullptr;
}

}  // namespace

TEST_F(SeamOnX, PicksSdlsSoftwareRendererOverOpenGlOnTheCpu) {
    std::string gl = gl_renderer_here();
    std::printf("OpenGL here: %s\n", gl.empty() ? "(none)" : gl.c_str());
    InitWindow(960, 544, "Glimmerpath");
    ASSERT_NE(rl_window(), nullptr);
    ASSERT_NE(rl_window_renderer_name(), nullptr);
    std::printf("renderer chosen: %s\n", rl_window_renderer_name());
    if (gl.empty() || rl_is_software_gl(gl.c_str())) {
        EXPECT_STREQ(rl_window_renderer_name(), "software");
        const char* hint = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        ASSERT_NE(hint, nullptr);
        EXPECT_STREQ(hint, "0");
    } else {
        EXPECT_STRNE(rl_window_renderer_name(), "software");
    }
    EXPECT_EQ(GetScreenWidth(), 960);
    EXPECT_EQ(GetScreenHeight(), 544);
    // The frame shows in the window.
    ClearBackground(Color{230, 41, 55, 255});
    EndDrawing();
    unsigned long id = x_window_of(rl_window());
    ASSERT_NE(id, 0u);
    command_result shot =
        x_run(x, "import -window " + std::to_string(id) + " -crop 1x1+100+100 txt:-");
    ASSERT_EQ(shot.status, 0) << shot.out;
    EXPECT_NE(shot.out.find("(230,41,55"), std::string::npos) << shot.out;
}

// Libraries of an OpenGL driver, by the names of their files.
bool gl_driver_mapped(std::string* which) {
    std::string maps;
    if (!read_file("/proc/self/maps", &maps)) return false;
    for (const char* name : {"libGLX_mesa", "_dri.so", "libLLVM", "libgallium", "libGLX_nvidia"}) {
        if (maps.find(name) != std::string::npos) {
            *which = name;
            return true;
        }
    }
    return false;
}

// Xvfb offers no direct rendering, so any OpenGL on it is drawn in software:
// the game takes SDL's software renderer without ever loading a GL driver.
TEST_F(SeamOnX, WithoutDirectRenderingNoGlDriverIsEverLoaded) {
    command_result ext = x_run(x, "xdpyinfo -queryExtensions");
    ASSERT_EQ(ext.status, 0) << ext.out;
    if (ext.out.find("DRI2") != std::string::npos || ext.out.find("DRI3") != std::string::npos)
        GTEST_SKIP() << "this X server offers direct rendering";
    std::string which;
    ASSERT_FALSE(gl_driver_mapped(&which)) << "loaded before the window: " << which;
    InitWindow(960, 544, "Glimmerpath");
    ASSERT_NE(rl_window(), nullptr);
    EXPECT_STREQ(rl_window_renderer_name(), "software");
    ClearBackground(Color{230, 41, 55, 255});
    EndDrawing();
    EXPECT_FALSE(gl_driver_mapped(&which)) << "loaded: " << which;
}

// The trial runs SDL's accelerated renderer in a child: here that is OpenGL
// on llvmpipe, which it tells apart, and none of the driver stays behind.
TEST_F(SeamOnX, TheTrialTellsOpenGlOnTheCpuAndLeavesNoDriverBehind) {
    rl_renderer_trial_t trial = rl_try_renderer(320, 200, false);
    std::string which;
    EXPECT_FALSE(gl_driver_mapped(&which)) << "loaded: " << which;
    if (trial == rl_renderer_trial_t::failed) GTEST_SKIP() << "no accelerated renderer here at all";
    std::string gl = gl_renderer_here();
    std::printf("OpenGL here: %s\n", gl.c_str());
    EXPECT_EQ(trial, rl_is_software_gl(gl.c_str()) ? rl_renderer_trial_t::software_gl
                                                   : rl_renderer_trial_t::usable);
}

// A renderer named by the user is tried in a child process first, then
// taken as it is, even OpenGL on the CPU.
TEST_F(SeamOnX, ANamedRendererIsTakenAfterItsTrial) {
    gl_driver_allocations_ignored quiet;
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
    InitWindow(320, 200, "named");
    unsetenv("SDL_RENDER_DRIVER");
    ASSERT_NE(rl_window(), nullptr);
    EXPECT_STREQ(rl_window_renderer_name(), "opengl");
    CloseWindow();
}

TEST(SeamSoftwareGl, NamesOfCpuRasterizersAreRecognized) {
    struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(rl_is_software_gl(c.name), c.software) << (c.name ? c.name : "null");
}

TEST_F(SeamOnX, TheIconIsTakenOnlyFromEightBitRgba) {
    InitWindow(320, 200, "icon");
    ASSERT_NE(rl_window(), nullptr);
    unsigned long id = x_window_of(rl_window());
    ASSERT_NE(id, 0u);
    std::string prop = "xprop -id " + std::to_string(id) + " -notype -f _NET_WM_ICON 32x '=$0+\\n' _NET_WM_ICON";

    std::vector<uint8_t> rgb(2 * 2 * 3, 200);
    SetWindowIcon(Image{rgb.data(), 2, 2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8});
    std::vector<uint8_t> gray(4, 9);
    SetWindowIcon(Image{gray.data(), 2, 2, 1, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE});
    SetWindowIcon(Image{nullptr, 0, 0, 0, 0});
    EndDrawing();
    command_result none = x_run(x, prop);
    EXPECT_EQ(none.out.find("=0x"), std::string::npos) << none.out;

    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    SetWindowIcon(Image{rgba.data(), 2, 2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8});
    EndDrawing();
    command_result icon = x_run(x, prop);
    // Width, height, then a word of ARGB for each pixel.
    EXPECT_NE(icon.out.find("=0x2, 0x2, 0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff"),
              std::string::npos)
        << icon.out;
}

TEST_F(SeamOnX, OpenGlAndSoftwareRenderersDrawTheSamePicture) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    write_frame_assets();
    constexpr int w = 320, h = 200;
    int compared = 0;
    for (const char* driver : {"opengl", "opengles2"}) {
        int index = driver_index(driver);
        if (index < 0) continue;
        std::vector<uint8_t> a;
        if (!render_on_gpu(index, w, h, &a)) {
            std::printf("%s: not available here (%s)\n", driver, SDL_GetError());
            continue;
        }

        ASSERT_TRUE(rl_offscreen_open(w, h));
        std::vector<uint8_t> b = render_test_frame(rl_draw_renderer(), w, h);
        rl_offscreen_close();

        int differing = 0, worst = 0, outside_dimming = 0;
        for (size_t i = 0; i < a.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[i + size_t(c)]) - int(b[i + size_t(c)])));
            int y = int(i / 4) / w;
            if (d) ++differing;
            if (d && (y < 70 || y >= 130)) ++outside_dimming;
            worst = std::max(worst, d);
        }
        std::printf("%s vs software: %d of %d pixels differ, by at most %d\n", driver, differing, w * h,
                    worst);
        // Blending may round a translucent colour one step apart; geometry,
        // sampling and opaque colours must agree exactly.
        EXPECT_LE(worst, 1) << driver;
        EXPECT_EQ(outside_dimming, 0) << driver << ": pixels differ outside the translucent band";
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no OpenGL renderer on this display";
}

// The window of the software renderer is sent only the part of a frame that
// changed: what the X server shows must still be each frame whole.
TEST_F(SeamOnX, TheWindowShowsEveryFrameWholeWhenOnlyChangesAreSent) {
    constexpr int w = 160, h = 80, side = 20;
    InitWindow(w, h, "Glimmerpath");
    ASSERT_NE(rl_window(), nullptr);
    if (std::strcmp(rl_window_renderer_name(), "software") != 0)
        GTEST_SKIP() << "the window has the " << rl_window_renderer_name() << " renderer";
    unsigned long id = x_window_of(rl_window());
    ASSERT_NE(id, 0u);
    for (int f = 0; f < 8; ++f) {
        // A still grid of opaque squares, one square that blinks, one that moves.
        for (int y = 0; y < h; y += side)
            for (int x = 0; x < w; x += side)
                DrawRectangle(x, y, side, side,
                              Color{static_cast<unsigned char>(x), static_cast<unsigned char>(y * 3), 90, 255});
        if (f % 3 == 1) DrawRectangle(60, 20, side, side, Color{250, 250, 250, 255});
        DrawRectangle(5 + 17 * f, 50, 12, 12, Color{255, 0, 0, 255});
        DrawRectangle(0, 0, w, h, Color{0, 0, 0, 100});
        EndDrawing();
        std::vector<uint8_t> want(size_t(w) * h * 4);
        ASSERT_EQ(SDL_RenderReadPixels(rl_draw_renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, want.data(), w * 4), 0);
        command_result shot = x_run(x, "import -window " + std::to_string(id) + " -depth 8 rgb:-");
        ASSERT_EQ(shot.status, 0);
        ASSERT_EQ(shot.out.size(), size_t(w) * h * 3) << "frame " << f;
        int differing = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i)
            differing += std::memcmp(&want[i * 4], &shot.out[i * 3], 3) != 0;
        EXPECT_EQ(differing, 0) << "frame " << f << ": the window differs from the frame";
    }
}
