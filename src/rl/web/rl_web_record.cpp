// The web seam's keeper of save.dat and ghost.dat: the game's files live in
// memory and end with the page, so the record and the ghost of the best run
// are kept in the browser's IndexedDB, each under its own key. Each save is
// one readwrite transaction that reads the stored record, lets the game fold
// its run into it (and write the ghost within it) and stores the result; the
// browser runs such transactions one at a time across every tab of the site,
// so two tabs never lose each other's record and a reload at any moment
// leaves the old record or the new one. Between begin and keep the game must
// not wait for a frame: the transaction lasts only while the page's script
// runs on.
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

// Opens the save's transaction (or, held, reads within the one of the save
// this update is within) and puts the stored file in /NAME.
EM_ASYNC_JS(void, rlweb_record_begin, (const char* name, int held),
            { await Module.rlweb.recordBegin(UTF8ToString(name), held); });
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

// Updates of kept files under way: the ghost is written within the record's
// save, in that save's transaction.
int keeping = 0;

void begin(const std::string& target) {
    const char* name = kept_name(target);
    if (!name) return;
    rlweb_record_begin(name, keeping > 0);
    ++keeping;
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
    if (keeping == 0) return;
    if (--keeping == 0) rlweb_record_end();
}

constexpr file_keeper_t BROWSER_STORAGE{begin, keep, end};

}  // namespace

void rl_web_keep_record() { file_keeper = &BROWSER_STORAGE; }
