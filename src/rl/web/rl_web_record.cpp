// The web seam's keeper of save.dat: the game's files live in memory and end
// with the page, so the record is kept in the browser's IndexedDB. Each save
// is one readwrite transaction that reads the stored record, lets the game
// fold its run into it and stores the result; the browser runs such
// transactions one at a time across every tab of the site, so two tabs never
// lose each other's record and a reload at any moment leaves the old record
// or the new one. Between begin and keep the game must not wait for a frame:
// the transaction lasts only while the page's script runs on.
#include <emscripten.h>

#include <string>

#include "file/file.hpp"
#include "file/save_path.hpp"
#include "rl/web/rl_web.hpp"

namespace {

bool is_record(const std::string& target) { return target == SAVE_PATH || target == SAVE_DELETE_PATH; }

// Opens the save's transaction and puts the stored record in /save.dat.
EM_ASYNC_JS(void, rlweb_record_begin, (), { await Module.rlweb.recordBegin(); });
// Stores the record (size -1: removes it) and waits until it is on disk; 0 when
// it is not, with the reason in words at reason (of room bytes).
EM_ASYNC_JS(int, rlweb_record_keep, (const char* data, int size, char* reason, int room), {
    var why = await Module.rlweb.recordKeep(size < 0 ? null : HEAPU8.slice(data, data + size));
    if (!why) return 1;
    stringToUTF8(why, reason, room);
    return 0;
});
EM_JS(void, rlweb_record_end, (), { Module.rlweb.recordEnd(); });

bool keeping = false;

void begin(const std::string& target) {
    keeping = is_record(target);
    if (keeping) rlweb_record_begin();
}

bool keep(const std::string& target, const char* bytes, size_t n, std::string* reason) {
    if (!is_record(target)) return true;
    char why[256] = {};
    if (rlweb_record_keep(bytes, bytes ? int(n) : -1, why, int(sizeof why))) return true;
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
