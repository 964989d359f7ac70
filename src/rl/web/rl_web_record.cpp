// The web seam's keeper of save.dat and ghost.dat: the game's files live in
// memory and end with the page, so the record and the ghost of the best run
// are kept in the browser's IndexedDB, each under its own key. Each save
// holds the page's lock on the record (the Web Locks API, shared by every tab
// of the site) from before it reads the stored record until that record is
// replaced in one transaction, so two tabs never lose each other's record and
// a reload at any moment leaves the old record or the new one.
#include <emscripten.h>

#include <string>

#include "file/file.hpp"
#include "file/save_path.hpp"
#include "rl/web/rl_web.hpp"

namespace {

// The name a kept file goes by in the page's storage, or null for another file.
const char* kept_name(const std::string& target) {
    if (target == SAVE_PATH || target == SAVE_DELETE_PATH) return SAVE_PATH;
    if (target == GHOST_PATH || target == GHOST_DELETE_PATH) return GHOST_PATH;
    return nullptr;
}

// Waits for the lock, then puts the stored file in /NAME.
EM_ASYNC_JS(void, rlweb_record_begin, (const char* name),
            { await Module.rlweb.recordBegin(UTF8ToString(name)); });
// Stores the file (size -1: removes it) and waits until it is on disk; 0 when
// it is not, with the reason in words at reason (of room bytes).
EM_ASYNC_JS(int, rlweb_record_keep, (const char* name, const char* data, int size, char* reason, int room), {
    var why = await Module.rlweb.recordKeep(size < 0 ? null : HEAPU8.slice(data, data + size),
                                            UTF8ToString(name));
    if (!why) return 1;
    stringToUTF8(why, reason, room);
    return 0;
});
EM_JS(void, rlweb_record_end, (), { Module.rlweb.recordEnd(); });

bool keeping = false;

void begin(const std::string& target) {
    const char* name = kept_name(target);
    keeping = name != nullptr;
    if (keeping) rlweb_record_begin(name);
}

bool keep(const std::string& target, const char* bytes, size_t n, std::string* reason) {
    const char* name = kept_name(target);
    if (!name) return true;
    char why[256] = {};
    if (rlweb_record_keep(name, bytes, bytes ? int(n) : -1, why, int(sizeof why))) return true;
    *reason = why;
    return false;
}

void end() {
    if (keeping) rlweb_record_end();
    keeping = false;
}

constexpr file_keeper_t BROWSER_STORAGE{begin, keep, end};

}  // namespace

void rl_web_keep_record() { file_keeper = &BROWSER_STORAGE; }
