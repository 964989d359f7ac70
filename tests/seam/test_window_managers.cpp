// The real game under the window managers a player may have (openbox,
// fluxbox, IceWM, i3), each on a private Xvfb: maximized and restored, sized
// by force, fullscreen in and out, minimized and restored, while the menu
// runs. After each step the window's pixels must be the menu's golden
// picture at the largest whole multiple of 240 x 136 that fits, centred on
// bars of the menu's background, and the run must go on (the highlight
// moves and comes back). A manager that is not installed is skipped.
// With GLIMMERPATH_SHOTS_DIR set, each step's screenshot is left there.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testdir.hpp"
#include "x11_session.hpp"

namespace {

constexpr int SCREEN_W = 2400, SCREEN_H = 1400;
constexpr const char* SCREEN = "2400x1400x24";
constexpr Uint8 BAR[3] = {20, 12, 28};  // the menu's background: its clear colour

struct manager_case {
    x_manager manager;
    bool sizes_on_request;  // takes sizes and maximizing from clients (not a tiling one)
    bool iconifies;         // minimizes windows (a tiling one may not)
    const char* render_driver = "";  // SDL_RENDER_DRIVER; "": the game's own choice
};

const manager_case MANAGERS[] = {
    {x_manager::openbox, true, true},
    {x_manager::fluxbox, true, true},
    {x_manager::icewm, true, true},
    {x_manager::i3, false, false},
    // The frame as a texture of an OpenGL renderer (Mesa's, on the CPU here).
    {x_manager::openbox, true, true, "opengl"},
};

enum class step_kind { maximize, restore, size, fullscreen_key, alt_enter, minimize_restore, escape };

struct step {
    const char* name;
    step_kind kind;
    int w = 0, h = 0;  // for size
    bool sizing = false;  // needs a manager that sizes on request
    bool iconifying = false;
};

const step STEPS[] = {
    {"maximized", step_kind::maximize, 0, 0, true},
    {"restored", step_kind::restore, 0, 0, true},
    {"700x300", step_kind::size, 700, 300, true},
    {"1000x1000", step_kind::size, 1000, 1000, true},
    {"1920x1080", step_kind::size, 1920, 1080, true},
    {"200x100", step_kind::size, 200, 100, true},
    {"fullscreen-F11", step_kind::fullscreen_key},
    {"fullscreen-escape", step_kind::escape},
    {"windowed-F11", step_kind::fullscreen_key},
    {"fullscreen-alt-enter", step_kind::alt_enter},
    {"windowed-alt-enter", step_kind::alt_enter},
    {"minimized-restored", step_kind::minimize_restore, 0, 0, false, true},
    {"960x544", step_kind::size, 960, 544, true},
};

struct picture {
    int w = 0, h = 0;
    std::string rgb;  // w * h * 3 bytes
};

struct golden_frame {
    int w = 0, h = 0;
    std::vector<Uint8> rgba;
};

bool load_golden(const std::string& path, golden_frame* g) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return false;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) return false;
    g->w = s->w;
    g->h = s->h;
    g->rgba.resize(size_t(s->w) * size_t(s->h) * 4);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(g->rgba.data() + size_t(y) * size_t(s->w) * 4,
                    static_cast<Uint8*>(s->pixels) + size_t(y) * size_t(s->pitch), size_t(s->w) * 4);
    SDL_FreeSurface(s);
    return true;
}

// Where the frame belongs in a w x h window: the largest whole multiple of
// 240 x 136 that fits, centred; in a smaller window, as large as fits.
SDL_Rect expected_place(int w, int h, const golden_frame& g) {
    int k = std::min(w / (g.w / 4), h / (g.h / 4));
    int pw, ph;
    if (k >= 1) {
        pw = k * g.w / 4;
        ph = k * g.h / 4;
    } else if (w * g.h <= h * g.w) {
        pw = w;
        ph = w * g.h / g.w;
    } else {
        ph = h;
        pw = h * g.w / g.h;
    }
    return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

// "" when the picture is the golden frame scaled into its place, nearest
// neighbour (each window pixel shows the frame pixel under its centre), on
// bars; else the first pixel that is not. With ties, a centre that lies
// exactly on the edge between two frame pixels may show either (a GPU's
// sampling rounds such a tie its own way).
std::string compare(const picture& p, const golden_frame& g, bool ties = false) {
    if (p.w <= 0 || p.h <= 0 || p.rgb.size() != size_t(p.w) * size_t(p.h) * 3) return "no picture";
    SDL_Rect place = expected_place(p.w, p.h, g);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const Uint8* want = BAR;
            bool inside = x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h;
            if (inside) {
                int sx = int(std::floor((x - place.x + 0.5) * g.w / place.w));
                int sy = int(std::floor((y - place.y + 0.5) * g.h / place.h));
                want = &g.rgba[(size_t(sy) * size_t(g.w) + size_t(sx)) * 4];
            }
            const Uint8* got = reinterpret_cast<const Uint8*>(p.rgb.data()) + (size_t(y) * size_t(p.w) + size_t(x)) * 3;
            bool tie_x = inside && (2LL * (x - place.x) + 1) * g.w % (2LL * place.w) == 0;
            bool tie_y = inside && (2LL * (y - place.y) + 1) * g.h % (2LL * place.h) == 0;
            if (ties && (tie_x || tie_y) && std::memcmp(got, want, 3) != 0) {
                int sx = int(std::floor((x - place.x + 0.5) * g.w / place.w));
                int sy = int(std::floor((y - place.y + 0.5) * g.h / place.h));
                for (int dy = tie_y ? -1 : 0; dy <= 0; ++dy)
                    for (int dx = tie_x ? -1 : 0; dx <= 0; ++dx)
                        if (sx + dx >= 0 && sy + dy >= 0 &&
                            std::memcmp(got, &g.rgba[(size_t(sy + dy) * size_t(g.w) + size_t(sx + dx)) * 4], 3) == 0)
                            want = got;
            }
            if (std::memcmp(got, want, 3) != 0) {
                char what[160];
                std::snprintf(what, sizeof what, "%dx%d window, at %d,%d (%s): %d,%d,%d, not %d,%d,%d", p.w, p.h,
                              x, y, inside ? "frame" : "bar", got[0], got[1], got[2], want[0], want[1], want[2]);
                return what;
            }
        }
    return "";
}

struct SeamWindowManagers : ::testing::TestWithParam<manager_case> {
    x_session x;
    scoped_workdir dir;
    pid_t game = -1;
    std::string id;
    golden_frame golden;

    void TearDown() override {
        if (game > 0) {
            int status;
            if (!wait_exit(game, 0.0, &status)) {
                kill(game, SIGKILL);
                wait_exit(game, 5.0, &status);
            }
        }
        x_stop(&x);
    }
    bool size_of(int* w, int* h) {
        command_result r = x_run(x, "xwininfo -id " + id);
        size_t wa = r.out.find("Width: "), ha = r.out.find("Height: ");
        if (r.status != 0 || wa == std::string::npos || ha == std::string::npos) return false;
        *w = std::atoi(r.out.c_str() + wa + 7);
        *h = std::atoi(r.out.c_str() + ha + 8);
        return true;
    }
    picture shot() {
        picture p;
        if (!size_of(&p.w, &p.h)) return p;
        command_result r = x_run(x, "import -window " + id + " -depth 8 rgb:- 2>/dev/null");
        if (r.status == 0) p.rgb = r.out;
        return p;
    }
    void keep_shot(const std::string& name) {
        const char* where = std::getenv("GLIMMERPATH_SHOTS_DIR");
        if (!where || !*where) return;
        x_run(x, "import -window " + id + " '" + std::string(where) + "/" + x_manager_name(GetParam().manager) +
                     GetParam().render_driver + "-" + name + ".png'");
    }
    // Waits until the window shows the golden frame in place for its size
    // (and, when given, has that size); "" then, else the last difference.
    std::string wait_for_golden(int want_w = 0, int want_h = 0) {
        std::string last = "never read";
        auto done = [&] {
            picture p = shot();
            if (want_w && (p.w != want_w || p.h != want_h)) {
                last = "the window is " + std::to_string(p.w) + "x" + std::to_string(p.h);
                return false;
            }
            last = compare(p, golden, *GetParam().render_driver);
            return last.empty();
        };
        return wait_until(done) ? "" : last;
    }
    template <typename Check>
    bool wait_until(Check check) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
        do {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    bool fullscreen() {
        return x_run(x, "xprop -id " + id + " _NET_WM_STATE").out.find("_NET_WM_STATE_FULLSCREEN") !=
               std::string::npos;
    }
    bool iconic() {
        return x_run(x, "xprop -id " + id + " WM_STATE").out.find("Iconic") != std::string::npos;
    }
    void key(const std::string& keys) {
        x_run(x, "xdotool windowactivate " + id + " 2>/dev/null; xdotool windowfocus --sync " + id +
                     " 2>/dev/null; xdotool key --delay 60 " + keys);
    }
    // The run goes on: Down moves the highlight (the picture changes), Up
    // brings it back (the golden picture again).
    std::string run_goes_on() {
        key("Down");
        bool moved = wait_until([&] {
            picture p = shot();
            return !p.rgb.empty() && !compare(p, golden, *GetParam().render_driver).empty();
        });
        if (!moved) return "Down changed nothing";
        key("Up");
        std::string back = wait_for_golden();
        return back.empty() ? "" : "after Up: " + back;
    }
};

}  // namespace

TEST_P(SeamWindowManagers, EverySizeShowsTheWholeFrameScaledAndCentredAndTheRunGoesOn) {
    const manager_case wm = GetParam();
    if (!x_manager_installed(wm.manager)) GTEST_SKIP() << x_manager_name(wm.manager) << " is not installed";
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's driver, unloaded when the window closes, leaves a few hundred
    // bytes the leak checker can neither name nor be told to pass over.
    if (*wm.render_driver) GTEST_SKIP() << "the OpenGL driver's leftovers at exit cannot be suppressed";
#endif
    ASSERT_TRUE(load_golden(std::string(GLIMMERPATH_SOURCE_DIR) + "/tests/replay/golden/menu.png", &golden));
    std::string why;
    ASSERT_TRUE(x_start_with(&x, wm.manager, SCREEN, &why)) << why;
    copy_shipped_assets();
    spawn_options options;
    options.render_driver = wm.render_driver;
    game = x_spawn(x, GLIMMERPATH_GAME, dir.path, dir.path + "/out.txt", options);
    ASSERT_GT(game, 0);
    // The window, or the game's end (a named renderer this display lacks).
    int ended_with = -2;
    std::string found;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(X_READY_SECONDS);
    while (found.empty() && !wait_exit(game, 0.05, &ended_with) && std::chrono::steady_clock::now() < give_up)
        found = x_run(x, "xdotool search --onlyvisible --name '^Glimmerpath$'").out;
    if (found.empty() && ended_with != -2 && *wm.render_driver) {
        game = -1;
        GTEST_SKIP() << "no " << wm.render_driver << " renderer on this display";
    }
    id = found.substr(0, found.find('\n'));
    ASSERT_FALSE(id.empty()) << "no window";
    if (*wm.render_driver) {
        // Another renderer draws text a shade apart from the golden picture;
        // its own menu as opened (once two looks agree) is the frame its
        // larger pictures are held to.
        picture before, now;
        ASSERT_TRUE(wait_until([&] {
            before = now;
            now = shot();
            return now.w == 960 && now.h == 544 && now.rgb == before.rgb &&
                   std::memcmp(now.rgb.data(), BAR, 3) == 0;
        })) << "the menu never settled";
        for (size_t i = 0; i < size_t(now.w) * size_t(now.h); ++i)
            std::memcpy(&golden.rgba[i * 4], &now.rgb[i * 3], 3);
    }
    std::string first = wait_for_golden();
    keep_shot("opened");
    ASSERT_EQ(first, "") << "as opened";

    int windowed_w = 0, windowed_h = 0;  // to come back to from fullscreen
    for (const step& s : STEPS) {
        if ((s.sizing && !wm.sizes_on_request) || (s.iconifying && !wm.iconifies)) continue;
        SCOPED_TRACE(s.name);
        int want_w = 0, want_h = 0;
        switch (s.kind) {
            case step_kind::maximize:
                x_run(x, "wmctrl -i -r " + id + " -b add,maximized_vert,maximized_horz");
                ASSERT_TRUE(wait_until([&] {
                    int w, h;
                    return size_of(&w, &h) && w > 960 && h > 544;
                })) << "never maximized";
                break;
            case step_kind::restore:
                x_run(x, "wmctrl -i -r " + id + " -b remove,maximized_vert,maximized_horz");
                want_w = 960;
                want_h = 544;
                break;
            case step_kind::size:
                // At the screen's corner, so that all of it is on the screen.
                x_run(x, "xdotool windowmove " + id + " 0 0; xdotool windowsize " + id + " " +
                             std::to_string(s.w) + " " + std::to_string(s.h));
                want_w = s.w;
                want_h = s.h;
                break;
            case step_kind::fullscreen_key:
            case step_kind::alt_enter: {
                bool leaving = fullscreen();
                if (!leaving) {
                    ASSERT_TRUE(size_of(&windowed_w, &windowed_h));
                }
                key(s.kind == step_kind::alt_enter ? "alt+Return" : "F11");
                ASSERT_TRUE(wait_until([&] { return fullscreen() != leaving; }))
                    << (leaving ? "never left fullscreen" : "never went fullscreen");
                want_w = leaving ? windowed_w : SCREEN_W;
                want_h = leaving ? windowed_h : SCREEN_H;
                break;
            }
            case step_kind::escape:
                // Escape has its game meaning only: fullscreen stays, and the
                // Down after it is still read by the running game.
                ASSERT_TRUE(fullscreen());
                key("Escape Escape");
                break;
            case step_kind::minimize_restore:
                x_run(x, "xdotool windowminimize " + id);
                ASSERT_TRUE(wait_until([&] { return iconic(); })) << "never minimized";
                x_run(x, "wmctrl -i -a " + id);
                ASSERT_TRUE(wait_until([&] { return !iconic(); })) << "never restored";
                break;
        }
        std::string result = wait_for_golden(want_w, want_h);
        keep_shot(s.name);
        EXPECT_EQ(result, "") << x_manager_name(wm.manager);
        if (s.kind == step_kind::escape) {
            EXPECT_TRUE(fullscreen()) << "Escape left fullscreen";
        }
        int status = -2;
        ASSERT_FALSE(wait_exit(game, 0.0, &status)) << "the game ended with " << status;
        EXPECT_EQ(run_goes_on(), "") << x_manager_name(wm.manager);
    }
    ASSERT_EQ(x_run(x, "wmctrl -i -c " + id).status, 0);
    int status = -2;
    ASSERT_TRUE(wait_exit(game, X_READY_SECONDS, &status)) << "the close request did not end the game";
    game = -1;
    std::string said;
    read_file(dir.path + "/out.txt", &said);
    EXPECT_EQ(status, 0) << "(-1: a signal) the game said: " << said;
}

INSTANTIATE_TEST_SUITE_P(Managers, SeamWindowManagers, ::testing::ValuesIn(MANAGERS),
                         [](const ::testing::TestParamInfo<manager_case>& info) {
                             return std::string(x_manager_name(info.param.manager)) +
                                    (*info.param.render_driver ? std::string("_") + info.param.render_driver : "");
                         });
