// The window half on SDL's dummy video driver: size, renderer, close
// requests, the exit key, minimizing, frame pacing, the rand() seed, and the
// fatal exit without a display.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "rl/rl.hpp"
#include "rl/sdl/rl_sdl.hpp"
#include "testdir.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

struct SeamHeadlessWindow : ::testing::Test {
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        InitWindow(960, 544, "Glimmerpath");
        ASSERT_NE(rl_window(), nullptr);
    }
    void TearDown() override { CloseWindow(); }
};

void push_window_event(Uint8 which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.windowID = SDL_GetWindowID(rl_window());
    SDL_PushEvent(&e);
}

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

void push_key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.windowID = SDL_GetWindowID(rl_window());
    SDL_PushEvent(&e);
}

}  // namespace

TEST_F(SeamHeadlessWindow, HasTheAskedSizeAndTitleAndASoftwareRenderer) {
    EXPECT_EQ(GetScreenWidth(), 960);
    EXPECT_EQ(GetScreenHeight(), 544);
    EXPECT_STREQ(SDL_GetWindowTitle(rl_window()), "Glimmerpath");
    EXPECT_FALSE(SDL_GetWindowFlags(rl_window()) & SDL_WINDOW_RESIZABLE);
    ASSERT_NE(rl_window_renderer_name(), nullptr);
    EXPECT_STREQ(rl_window_renderer_name(), "software");
    EXPECT_NE(rl_draw_renderer(), nullptr);
}

TEST(SeamWindow, ClosingForgetsTheWindowAndItsRenderer) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InitWindow(320, 200, "x");
    CloseWindow();
    EXPECT_EQ(rl_window(), nullptr);
    EXPECT_EQ(rl_draw_renderer(), nullptr);
    EXPECT_EQ(GetScreenWidth(), 0);
    EXPECT_TRUE(WindowShouldClose());  // nothing left to show
}

TEST_F(SeamHeadlessWindow, ACloseRequestAnswersTrueExactlyOnce) {
    EXPECT_FALSE(WindowShouldClose());
    // The window manager's close arrives as a window close and a quit.
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    push_quit();
    EndDrawing();
    EXPECT_TRUE(WindowShouldClose());
    EXPECT_FALSE(WindowShouldClose());
    EndDrawing();
    EXPECT_FALSE(WindowShouldClose());
    // A later request is a new one.
    push_quit();
    EndDrawing();
    EXPECT_TRUE(WindowShouldClose());
    EndDrawing();
    EXPECT_FALSE(WindowShouldClose());
}

TEST_F(SeamHeadlessWindow, OnlyTheExitKeyClosesAndNoKeyAfterSetExitKeyZero) {
    struct {
        int exit_key;
        SDL_Scancode pressed;
        bool closes;
    } cases[] = {
        {KEY_NULL, SDL_SCANCODE_ESCAPE, false},
        {KEY_ESCAPE, SDL_SCANCODE_ESCAPE, true},
        {KEY_Q, SDL_SCANCODE_ESCAPE, false},
        {KEY_Q, SDL_SCANCODE_Q, true},
        {KEY_NULL, SDL_SCANCODE_Q, false},
    };
    for (const auto& c : cases) {
        SetExitKey(c.exit_key);
        push_key(c.pressed, true);
        EndDrawing();
        EXPECT_EQ(WindowShouldClose(), c.closes) << c.exit_key << " / " << int(c.pressed);
        push_key(c.pressed, false);
        EndDrawing();
        EXPECT_FALSE(WindowShouldClose());
    }
}

TEST_F(SeamHeadlessWindow, EscapeClosesUntilTheGameTakesItAway) {
    // The library's own default: Escape is the exit key.
    push_key(SDL_SCANCODE_ESCAPE, true);
    EndDrawing();
    EXPECT_TRUE(WindowShouldClose());
    push_key(SDL_SCANCODE_ESCAPE, false);
    SetExitKey(0);
    EndDrawing();
    push_key(SDL_SCANCODE_ESCAPE, true);
    EndDrawing();
    EXPECT_FALSE(WindowShouldClose());
    EXPECT_TRUE(IsKeyPressed(KEY_ESCAPE));  // left to the game
}

TEST_F(SeamHeadlessWindow, WhileMinimizedItWaitsUntilRestored) {
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    EndDrawing();
    std::atomic<bool> restored{false};
    std::thread restorer([&restored] {
        // Time to reach the wait; arriving later makes the case no weaker.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        restored.store(true);
        push_window_event(SDL_WINDOWEVENT_RESTORED);
    });
    bool answer = WindowShouldClose();
    bool returned_after_restore = restored.load();
    restorer.join();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(returned_after_restore) << "it returned while still minimized";
    // Restored: no more waiting (a wait here would last until the deadline).
    auto start = clock_type::now();
    EXPECT_FALSE(WindowShouldClose());
    EXPECT_LT(seconds_since(start), 10.0);
}

TEST_F(SeamHeadlessWindow, TheTimeMinimizedIsNotCountedIntoTheNextFrame) {
    SetTargetFPS(60);
    EndDrawing();
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    EndDrawing();
    Uint64 restored_at = 0;
    std::thread restorer([&restored_at] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        restored_at = SDL_GetPerformanceCounter();
        push_window_event(SDL_WINDOWEVENT_RESTORED);
    });
    EXPECT_FALSE(WindowShouldClose());
    restorer.join();
    EndDrawing();
    double since_restored =
        double(SDL_GetPerformanceCounter() - restored_at) / double(SDL_GetPerformanceFrequency());
    // The frame after the restore began at the restore at the earliest, and
    // is still paced as any frame.
    EXPECT_LE(GetFrameTime(), since_restored);
    EXPECT_GE(GetFrameTime(), 1.0f / 60.0f - 1e-6f);
    // Frames after it are ordinary ones.
    EndDrawing();
    EXPECT_LT(GetFrameTime(), 0.4f);
}

TEST_F(SeamHeadlessWindow, AMinimizedWindowCanStillBeClosedOnce) {
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    EndDrawing();
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        push_window_event(SDL_WINDOWEVENT_CLOSE);
        push_quit();
    });
    EXPECT_TRUE(WindowShouldClose());
    closer.join();
    EndDrawing();
    push_window_event(SDL_WINDOWEVENT_RESTORED);
    EndDrawing();
    EXPECT_FALSE(WindowShouldClose());
}

TEST_F(SeamHeadlessWindow, FramesLastAtLeastASixtiethAndFrameTimeIsTheWholeFrame) {
    EXPECT_EQ(GetFrameTime(), 0.0f);  // before the first EndDrawing
    SetTargetFPS(60);
    EndDrawing();  // settle: the first frame includes start-up
    constexpr int frames = 60;
    double sum = 0, shortest = 1, longest = 0;
    auto start = clock_type::now();
    for (int i = 0; i < frames; ++i) {
        EndDrawing();
        double ft = GetFrameTime();
        sum += ft;
        shortest = std::min(shortest, ft);
        longest = std::max(longest, ft);
    }
    double wall = seconds_since(start);
    double mean = sum / frames;
    std::printf("pacing: mean %.4f ms, shortest %.4f ms, longest %.4f ms, wall %.4f s for %d frames\n",
                mean * 1e3, shortest * 1e3, longest * 1e3, wall, frames);
    EXPECT_GE(shortest, 1.0 / 60.0 - 1e-6);
    EXPECT_GE(wall, frames / 60.0 - 0.002);
    // The pacing figures above are for reading; a busy machine wakes us late,
    // so how late is no pass or fail.

    // A slow frame: its time counts in full, not just the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EndDrawing();
    EXPECT_GE(GetFrameTime(), 0.040f);
    EXPECT_LT(GetFrameTime(), 60.0f);
}

TEST_F(SeamHeadlessWindow, WithoutATargetFramesDoNotWait) {
    SetTargetFPS(0);
    // Paced, every frame would last a sixtieth at least; unpaced, a busy
    // machine may delay some frames, but not each of twenty.
    float shortest = 1.0f;
    for (int i = 0; i < 20; ++i) {
        EndDrawing();
        shortest = std::min(shortest, GetFrameTime());
    }
    EXPECT_LT(shortest, 1.0f / 60.0f);
}

TEST(SeamWindow, TimeOfDayIsTheSystemsClock) {
    timeval before{};
    gettimeofday(&before, nullptr);
    timeval seam = GetTimeOfDay();
    timeval after{};
    gettimeofday(&after, nullptr);
    auto us = [](const timeval& tv) { return int64_t(tv.tv_sec) * 1000000 + tv.tv_usec; };
    EXPECT_LE(us(before), us(seam));
    EXPECT_LE(us(seam), us(after));
}

TEST(SeamWindow, InitWindowSeedsRandWithTheTime) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::srand(12345);
    int from_fixed_seed = std::rand();
    std::srand(12345);
    std::time_t before = std::time(nullptr);
    InitWindow(64, 64, "seed");
    std::time_t after = std::time(nullptr);
    int first = std::rand();
    CloseWindow();
    bool matches_time = false;
    for (std::time_t t = before; t <= after; ++t) {
        std::srand(unsigned(t));
        matches_time = matches_time || std::rand() == first;
    }
    EXPECT_TRUE(matches_time);
    std::srand(unsigned(before));
    if (std::rand() != from_fixed_seed) {
        EXPECT_NE(first, from_fixed_seed);
    }
}

TEST(SeamWindow, WithoutADisplayItPrintsOneFatalLineAndExitsWithOne) {
    // With x11 named, and with no driver named at all: SDL would then fall
    // back to its invisible offscreen driver, which is no display either.
    for (auto open_without_display : {+[] {
                                          unsetenv("DISPLAY");
                                          unsetenv("WAYLAND_DISPLAY");
                                          setenv("SDL_VIDEODRIVER", "x11", 1);
                                          InitWindow(960, 544, "Glimmerpath");
                                          std::printf("still running\n");
                                      },
                                      +[] {
                                          unsetenv("DISPLAY");
                                          unsetenv("WAYLAND_DISPLAY");
                                          unsetenv("SDL_VIDEODRIVER");
                                          InitWindow(960, 544, "Glimmerpath");
                                          std::printf("still running\n");
                                      }}) {
        child_result_t r = run_child(open_without_display);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("FATAL: ", 0), 0u) << r.out;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    }
}
