/*
 * Gives a test its own folder to work in, along with file helpers and a child runner. Relative
 * paths resolve inside that folder while a scoped_workdir lives, so it must exist before
 * write_file or copy_shipped_assets is called with them. The working directory belongs to the
 * whole process, so nested scopes must end in reverse order.
 */
#include "testdir.hpp"

#include "process.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

scoped_workdir::scoped_workdir() {
    previous = fs::current_path().string();
    std::string tmpl = (fs::temp_directory_path() / "glimmerpath-test-XXXXXX").string();
    // mkdtemp fills in the X's within tmpl itself, so the path is read from it afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    fs::current_path(path);
}

scoped_workdir::~scoped_workdir() {
    // Errors go into ec because a throw from a destructor would end the process.
    std::error_code ec;
    fs::current_path(previous, ec);
    // A test may leave read-only folders behind; give them back their write bit.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it); ++it)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

bool read_file(const std::string& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    *out = ss.str();
    return true;
}

bool file_exists(const std::string& path) { return fs::exists(path); }

void copy_shipped_assets() {
    const char* src = std::getenv("GLIMMERPATH_SOURCE_DIR");
    // The environment variable wins over the path built in at compile time.
    std::string root = src ? src : GLIMMERPATH_SOURCE_DIR;
    fs::copy(fs::path(root) / "assets", "assets", fs::copy_options::recursive);
}

child_result_t run_child(void (*fn)()) {
    process_options o;
    o.child_function = fn;
    process_result r = run_process(o);
    // What the child said on standard error belongs in the test's log, as
    // though it had written there itself.
    if (!r.err.empty()) std::fputs(r.err.c_str(), stderr);
    return {r.exited, r.status, r.out};
}
