// A private working directory per fuzzer process and whole-file helpers.
#include "fuzz_support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Empty until the directory exists, which makes a second fuzz_enter_workdir return at once and
// remove_workdir delete nothing.
std::string workdir;

void remove_workdir() {
    // With an error_code, remove_all reports a failure here instead of throwing out of an exit
    // handler, which would terminate the process.
    std::error_code ec;
    if (!workdir.empty()) fs::remove_all(workdir, ec);
}

}  // namespace

void fuzz_enter_workdir(int argc, char** argv) {
    if (!workdir.empty()) return;
    // This runs before chdir, after which a relative path would resolve inside the new directory.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view path = arg;
        if (arg.starts_with("-")) {
            std::size_t eq = arg.find('=');
            // Only these options are taken to carry a path; other flags are skipped. For
            // -dict=words.txt, eq is 5 and path becomes words.txt, which is refused.
            bool names_path = arg.starts_with("-artifact_prefix=") ||
                              arg.starts_with("-exact_artifact_path=") ||
                              arg.starts_with("-dict=") || arg.starts_with("-seed_inputs=");
            if (!names_path || eq == std::string_view::npos) continue;
            path = arg.substr(eq + 1);
        }
        if (!path.empty() && path.front() != '/') {
            std::fprintf(stderr,
                         "this fuzzer works in a directory of its own: give '%.*s' as an "
                         "absolute path\n",
                         int(arg.size()), arg.data());
            std::exit(2);
        }
    }
    // mkdtemp replaces the six X characters in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "glimmerpath-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) fuzz_fail("mkdtemp");
    workdir = tmpl;
    if (chdir(workdir.c_str()) != 0 || mkdir("assets", 0755) != 0) fuzz_fail("workdir");
    // A crash leaves the directory in place, with the input that caused it
    // unless -artifact_prefix sent it elsewhere.
    std::fprintf(stderr, "working directory: %s\n", workdir.c_str());
    // abort does not run atexit handlers, so a directory outlives fuzz_fail.
    std::atexit(remove_workdir);
}

bool fuzz_copy_asset(const char* name) {
    // The target is relative, so fuzz_enter_workdir must have run first.
    fs::path from = fs::path(GLIMMERPATH_SOURCE_DIR) / "assets" / name;
    std::error_code ec;
    return fs::copy_file(from, fs::path("assets") / name, fs::copy_options::overwrite_existing, ec);
}

void fuzz_write_file(const char* path, const std::uint8_t* data, std::size_t size) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fuzz_fail("open for writing");
    std::size_t done = 0;
    // write may take fewer bytes than asked, so each pass resumes at done. With size 0 the loop is
    // skipped and the truncated file stays empty.
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) fuzz_fail("write");
        done += std::size_t(n);
    }
    if (close(fd) != 0) fuzz_fail("close");
}

bool fuzz_read_file(const char* path, std::string* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // A failed open leaves out as it was; otherwise its old contents are dropped.
    out->clear();
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->append(chunk, n);
    std::fclose(f);
    return true;
}

void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
