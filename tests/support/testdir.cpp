#include "testdir.hpp"

#include <sys/wait.h>
#include <unistd.h>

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
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    fs::current_path(path);
}

scoped_workdir::~scoped_workdir() {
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
    std::string root = src ? src : GLIMMERPATH_SOURCE_DIR;
    fs::copy(fs::path(root) / "assets", "assets", fs::copy_options::recursive);
}

child_result_t run_child(void (*fn)()) {
    std::fflush(stdout);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        fn();
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    child_result_t r{false, -1, {}};
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.status = r.exited ? WEXITSTATUS(status) : -1;
    return r;
}
