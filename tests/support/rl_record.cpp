// The recording seam (see record.hpp), built on the null seam's frame
// answers: each frame's script entry becomes what the null seam tells that
// frame. Fonts use a fixed monospace metric: every character advances by the
// text size, lines step 1.5 sizes.
#include "record.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/utils.hpp"
#include "rl/null/rl_null.hpp"

// Implements the library's calls by writing to this one global record: many calls leave a line in
// the call log, while draws and played sounds become events stamped with the current frame. Input
// flows the other way: rec_begin installs a script, rec_refresh turns its current and previous
// entries into what the null seam reads, and EndDrawing moves on to the next entry. rec_begin
// wipes the whole record, so settings such as window_ok, seed or audio_device must be set after it
// and before the call that reads them.
rec_state_t rec;

namespace {

// Past the script's end this gives one shared default entry. A reference into the script lasts
// only until rec.script is replaced.
const rec_input_t& frame_input(uint32_t frame) {
    static const rec_input_t nothing{};
    return frame < rec.script.size() ? rec.script[frame] : nothing;
}

bool file_exists(const char* path) {
    struct stat st {};
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// What the null seam tells script frame k.
null_frame_t told(uint32_t frame) {
    const rec_input_t& in = frame_input(frame);
    null_frame_t f;
    // The sign is tested before the cast, since a negative key would turn into a huge index.
    for (int key : in.keys)
        if (key >= 0 && key < RL_KEY_SLOTS) f.keys.set(size_t(key));
    for (int key : in.taps)
        if (key >= 0 && key < RL_KEY_SLOTS) f.taps.set(size_t(key));
    // The range check also keeps the shift defined for 32 bits; button 2 sets the value 4.
    for (int button : in.buttons)
        if (button >= 0 && button < 32) f.buttons |= 1u << button;
    for (int a = 0; a < NULL_AXES; ++a) f.axes[a] = in.axes[a];
    // The script's last frame is the last one run.
    f.close = in.close || frame + 1 >= rec.script.size();
    f.frame_seconds = in.frame_time;
    // A clock_us of zero or more fixes this frame's time by itself; a negative one derives it from
    // the run's start and the frame number.
    f.time_of_day = in.clock_us >= 0 ? null_time_of_frame(in.clock_us, 0)
                                     : null_time_of_frame(rec.clock_start_us, frame);
    return f;
}

void log_call(const std::string& s) { rec.calls.push_back(s); }

rec_event_t event(rec_kind_t kind) {
    rec_event_t e{};
    e.kind = kind;
    e.frame = rec.frame;
    return e;
}

// Sounds are told apart by their load slot: every LoadSound takes one, carried
// in the buffer pointer of a loaded sound and, for the empty sound a failed
// load gives, in the processor pointer (which the game never reads).
enum class slot_state : unsigned char { LOADED, FAILED, UNLOADED };
// These three vectors run in parallel, indexed by a sound's tag minus one. Slots are not reused
// within a run, but rec_begin empties them, so a Sound must not be kept across it.
std::vector<std::string> sound_paths;
std::vector<float> sound_volumes;
std::vector<slot_state> sound_states;

// The slot of a sound LoadSound gave and UnloadSound has not taken back, and
// whether it holds a sound. Anything else is a fault of the game (the real
// library would read freed or random memory, or an entry past the game's own
// table): it ends the test loudly instead of playing nothing.
size_t live_slot(const Sound& s, const char* call, bool* loaded) {
    // Tags start at 1, so an all-zero Sound yields tag 0 and is rejected below.
    uintptr_t tag = s.stream.buffer ? uintptr_t(s.stream.buffer) : uintptr_t(s.stream.processor);
    bool known = tag >= 1 && tag <= sound_states.size();
    slot_state state = known ? sound_states[tag - 1] : slot_state::UNLOADED;
    // The handle must also agree with its slot: a loaded one has a buffer and one frame, a failed
    // one has neither.
    bool whole = state == slot_state::LOADED ? s.stream.buffer && s.frameCount == 1
                                             : !s.stream.buffer && s.frameCount == 0;
    if (!known || state == slot_state::UNLOADED || !whole) {
        std::fprintf(stderr, "recording seam: %s of a sound that is not loaded\n", call);
        std::fflush(stderr);
        std::abort();
    }
    *loaded = state == slot_state::LOADED;
    // This is the tag, counted from 1; callers subtract one to index the vectors.
    return tag;
}

}  // namespace

void rec_begin(std::vector<rec_input_t> script) {
    rec = rec_state_t{};
    rec.script = std::move(script);
    sound_paths.clear();
    sound_volumes.clear();
    sound_states.clear();
    running = 1;
    rec_refresh();
}

// Both frames are worked out afresh from the script, so calling this twice on one frame changes
// nothing. Call it again after editing the script or its clock mid-frame. Frame 0 has no
// predecessor and gets a default one.
void rec_refresh() {
    null_now = told(rec.frame);
    null_before = rec.frame > 0 ? told(rec.frame - 1) : null_frame_t{};
}

null_frame_t rec_told(uint32_t frame) { return told(frame); }

// With n = 3 the game is told to close on frame 2, because 2 + 1 >= 3; with n = 0, already on
// frame 0.
std::vector<rec_input_t> rec_idle(size_t n) { return std::vector<rec_input_t>(n); }

// A negative frame matches every frame; results are copies in the order recorded.
std::vector<rec_event_t> rec_find(rec_kind_t kind, int64_t frame) {
    std::vector<rec_event_t> out;
    for (const auto& e : rec.events)
        if (e.kind == kind && (frame < 0 || e.frame == uint32_t(frame))) out.push_back(e);
    return out;
}

std::vector<std::string> rec_texts(int64_t frame) {
    std::vector<std::string> out;
    for (const auto& e : rec_find(REC_TEXT, frame)) out.push_back(e.text);
    return out;
}

// ---- Window and frame ------------------------------------------------------

void InitWindow(int width, int height, const char* title) {
    log_call("InitWindow");
    // The failure path ends the whole process, so a test of it needs a child process. The call is
    // logged beforehand either way.
    if (!rec.window_ok) {
        std::printf("FATAL: Failed to initialize the window\n");
        std::fflush(stdout);
        std::exit(1);
    }
    rec.window_width = width;
    rec.window_height = height;
    rec.window_title = title ? title : "";
    rec.window_open = true;
    // Seeding here makes the rand() sequence that follows repeatable for a given rec.seed.
    std::srand(rec.seed);
}

void CloseWindow() {
    log_call("CloseWindow");
    rec.window_open = false;
}

void SetWindowIcon(Image image) {
    log_call("SetWindowIcon");
    rec.icon_set = image.data && image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
}

int GetScreenWidth() { return rec.window_width; }
int GetScreenHeight() { return rec.window_height; }

void SetExitKey(int key) {
    log_call("SetExitKey " + std::to_string(key));
    rec.exit_key = key;
}

void SetTargetFPS(int fps) {
    log_call("SetTargetFPS " + std::to_string(fps));
    rec.target_fps = fps;
}

void BeginDrawing() {}

void EndDrawing() {
    ++rec.frames_ended;
    // The frame must advance before the refresh, so that the input is the next frame's; anything
    // drawn afterwards is stamped with the new number.
    ++rec.frame;
    rec_refresh();
}

// ---- Drawing ---------------------------------------------------------------

void ClearBackground(Color color) {
    rec_event_t e = event(REC_CLEAR);
    e.color = color;
    rec.events.push_back(e);
}

Color GetColor(unsigned int hex) {
    // Red is the top byte: 0x11223344 gives r 0x11, g 0x22, b 0x33 and a 0x44.
    return Color{(unsigned char)(hex >> 24), (unsigned char)(hex >> 16), (unsigned char)(hex >> 8),
                 (unsigned char)hex};
}

void DrawRectangle(int x, int y, int w, int h, Color color) {
    rec_event_t e = event(REC_RECT);
    e.dst = Rectangle{float(x), float(y), float(w), float(h)};
    e.color = color;
    rec.events.push_back(e);
}

void DrawTexture(Texture2D tex, int x, int y, Color tint) {
    // Id 0 is what a failed LoadTexture returns, so such a draw leaves no event.
    if (tex.id == 0) return;
    rec_event_t e = event(REC_TEXTURE);
    e.texture_id = tex.id;
    e.src = Rectangle{0, 0, float(tex.width), float(tex.height)};
    e.dst = Rectangle{float(x), float(y), float(tex.width), float(tex.height)};
    e.color = tint;
    rec.events.push_back(e);
}

// Origin and rotation are dropped, so a test cannot see them in the event.
void DrawTexturePro(Texture2D tex, Rectangle src, Rectangle dst, Vector2, float, Color tint) {
    if (tex.id == 0) return;
    rec_event_t e = event(REC_TEXTURE);
    e.texture_id = tex.id;
    e.src = src;
    e.dst = dst;
    e.color = tint;
    rec.events.push_back(e);
}

// ---- Images, textures and fonts -------------------------------------------

Image LoadImage(const char* path) {
    log_call(std::string("LoadImage ") + path);
    if (!file_exists(path)) return Image{};
    // A stand-in 1 x 1 RGBA pixel: the recording seam decodes nothing.
    void* data = std::calloc(1, 4);
    return Image{data, 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

void UnloadImage(Image image) {
    log_call("UnloadImage");
    std::free(image.data);
}

Texture2D LoadTexture(const char* path) {
    log_call(std::string("LoadTexture ") + path);
    // The counter outlives rec_begin, so ids keep rising across runs in one process.
    static unsigned int next_id = 1;
    if (!file_exists(path)) return Texture2D{};
    ++rec.textures_loaded;
    // The size is 128 x 128 whatever the file holds.
    return Texture2D{next_id++, 128, 128, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

void UnloadTexture(Texture2D tex) {
    log_call("UnloadTexture");
    if (tex.id != 0) --rec.textures_loaded;
}

Font LoadFont(const char* path) {
    log_call(std::string("LoadFont ") + path);
    // Counted even when the file is missing, which is why UnloadFont can subtract without a check.
    ++rec.fonts_loaded;
    Font f{};
    f.baseSize = 32;
    f.glyphCount = 95;
    f.texture.id = file_exists(path) ? 1000 : 999;  // 999: the built-in font
    return f;
}

void UnloadFont(Font) {
    log_call("UnloadFont");
    --rec.fonts_loaded;
}

// Counts bytes, so a multi-byte character is as wide as several. "ab\nc" at size 20 has a widest
// line of 2 and one break: width 40, height (32 + 48) * 20 / 32 = 50. A text_width of zero or more
// replaces the width alone.
Vector2 MeasureTextEx(Font, const char* text, float size, float) {
    size_t widest = 0, line = 0, breaks = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') {
            ++breaks;
            line = 0;
            continue;
        }
        if (++line > widest) widest = line;
    }
    float width = rec.text_width >= 0 ? rec.text_width : float(widest) * size;
    return Vector2{width, (32.0f + 48.0f * float(breaks)) * size / 32.0f};
}

void DrawTextEx(Font, const char* text, Vector2 pos, float size, float, Color tint) {
    rec_event_t e = event(REC_TEXT);
    e.text = text;
    e.pos = pos;
    e.size = size;
    e.color = tint;
    rec.events.push_back(e);
}

// ---- Audio -----------------------------------------------------------------

namespace {
bool audio_open = false;
}

void InitAudioDevice() {
    log_call("InitAudioDevice");
    audio_open = rec.audio_device;
}

void CloseAudioDevice() {
    log_call("CloseAudioDevice");
    audio_open = false;
}

bool IsAudioDeviceReady() { return audio_open; }

Sound LoadSound(const char* path) {
    log_call(std::string("LoadSound ") + path);
    bool found = file_exists(path);
    // A failed load takes a slot too, so slot numbers follow the order of LoadSound calls.
    sound_paths.push_back(path);
    sound_volumes.push_back(1.0f);
    sound_states.push_back(found ? slot_state::LOADED : slot_state::FAILED);
    auto* tag = reinterpret_cast<void*>(uintptr_t(sound_paths.size()));
    Sound s{};
    if (!found) {
        s.stream.processor = static_cast<rAudioProcessor*>(tag);
        return s;
    }
    s.stream.buffer = static_cast<rAudioBuffer*>(tag);
    s.frameCount = 1;
    ++rec.sounds_loaded;
    return s;
}

void UnloadSound(Sound s) {
    log_call("UnloadSound");
    bool loaded = false;
    size_t slot = live_slot(s, "UnloadSound", &loaded);
    // Marking the slot makes a second unload, or later use, abort in live_slot. A failed sound
    // gives up its slot without touching the count it never raised.
    sound_states[slot - 1] = slot_state::UNLOADED;
    if (loaded) --rec.sounds_loaded;
}

void SetSoundVolume(Sound s, float volume) {
    bool loaded = false;
    size_t slot = live_slot(s, "SetSoundVolume", &loaded);
    if (loaded) sound_volumes[slot - 1] = volume;
}

void PlaySound(Sound s) {
    bool loaded = false;
    size_t slot = live_slot(s, "PlaySound", &loaded);
    // The handle is checked first, so playing an unloaded sound aborts even with the device
    // closed.
    if (!audio_open || !loaded) return;
    rec_event_t e = event(REC_SOUND);
    e.sound = int(slot - 1);
    e.sound_path = sound_paths[slot - 1];
    // The volume is the one in force now; a later SetSoundVolume leaves this event as it is.
    e.volume = sound_volumes[slot - 1];
    rec.events.push_back(e);
}
