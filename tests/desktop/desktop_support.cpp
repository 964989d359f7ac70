// Command running, installing and Xvfb helpers for the desktop tests.
#include "desktop_support.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "process.hpp"

namespace fs = std::filesystem;

namespace {

// Runs commands for the desktop tests and picks apart what they print or install. Both ways of
// running one build their options in the same helper: run_command waits and returns the output,
// while start_command only returns a pid. That pid should go to wait_command, which reaps the
// process. The remaining functions build installed paths, split text reports and list files.
command_result_t result_of(int status) {
    command_result_t r{WIFEXITED(status), -1, {}};
    if (r.exited) r.status = WEXITSTATUS(status);
    return r;
}

// argv[0] searched on PATH, under the test's environment changed by env.
process_options command_options(const std::vector<std::string>& argv, const env_changes_t& env) {
    // Both callers come through here first, so argv[0] exists when they name it in an error.
    if (argv.empty()) throw std::invalid_argument("empty command");
    process_options o;
    o.argv = argv;
    o.env = env;
    o.search_path = true;
    return o;
}

}  // namespace

command_result_t run_command(const std::vector<std::string>& argv, const env_changes_t& env) {
    process_options o = command_options(argv, env);
    o.merge_output = true;
    // Installs and packages may take long on a busy machine: only a hang ends.
    o.timeout_s = 3600;
    process_result p = run_process(o);
    if (p.timed_out) throw std::runtime_error("command hung: " + argv[0]);
    command_result_t r{p.exited, p.exited ? p.status : -1, std::move(p.out)};
    return r;
}

pid_t start_command(const std::vector<std::string>& argv, const env_changes_t& env,
                    const std::string& log_path) {
    pid_t pid = start_process(command_options(argv, env), log_path);
    if (pid < 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

command_result_t wait_command(pid_t pid, int timeout_ms) {
    int status = 0;
    // Dividing by 1000.0 keeps fractions: 250 ms becomes 0.25 s, not 0.
    if (wait_process(pid, timeout_ms / 1000.0, &status)) return result_of(status);
    kill(pid, SIGKILL);
    // The killed child still has to be reaped, or it would stay a zombie.
    waitpid(pid, &status, 0);
    return command_result_t{false, -1, "timed out"};
}

command_result_t install_build(const std::string& prefix) {
    return run_command({CMAKE_COMMAND_PATH, "--install", GLIMMERPATH_BINARY_DIR, "--prefix", prefix});
}

std::string installed_launcher(const std::string& prefix) {
    return prefix + "/" DESKTOP_BINDIR "/glimmerpath";
}
std::string installed_game(const std::string& prefix) {
    return prefix + "/" DESKTOP_PROGRAMDIR "/glimmerpath";
}
std::string installed_assets(const std::string& prefix) {
    return prefix + "/" DESKTOP_GAME_DATADIR "/assets";
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line break opens no extra line: "a\n\nb\n" gives "a", "" and "b", and empty text
    // gives nothing.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string report_value(const std::string& text, const std::string& key) {
    // The "=" is part of the match, so key "W" does not match "WIDTH=5". The first matching line
    // wins.
    for (const std::string& line : split_lines(text))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return "";
}

std::vector<std::string> files_below(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    // An error, such as a missing dir, sets ec and ends the walk without throwing.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), dir).string());
    // Directory order is unspecified; sorting makes lists comparable.
    std::sort(files.begin(), files.end());
    return files;
}

