// Command running, installing and Xvfb helpers for the desktop tests.
#include "desktop_support.hpp"

#include <fcntl.h>
#include <poll.h>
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

extern char** environ;

namespace {

std::vector<std::string> changed_environment(const env_changes_t& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& change : changes) {
        const bool remove = !change.empty() && change[0] == '-';
        const std::string name =
            remove ? change.substr(1) : change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string& entry) {
            return entry.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!remove) env.push_back(change);
    }
    return env;
}

// In the child: replaces the process with argv under env. Never returns.
[[noreturn]] void exec_in_child(const std::vector<std::string>& argv,
                                const std::vector<std::string>& env) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(args[0], args.data(), envp.data());
    const char* msg = "exec failed\n";
    ssize_t ignored = write(STDERR_FILENO, msg, std::strlen(msg));
    (void)ignored;
    _exit(127);
}

command_result_t result_of(int status) {
    command_result_t r{WIFEXITED(status), -1, {}};
    if (r.exited) r.status = WEXITSTATUS(status);
    return r;
}

}  // namespace

command_result_t run_command(const std::vector<std::string>& argv, const env_changes_t& env) {
    if (argv.empty()) throw std::invalid_argument("empty command");
    process_options o;
    o.argv = argv;
    o.env = env;
    o.search_path = true;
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
    if (argv.empty()) throw std::invalid_argument("empty command");
    const std::vector<std::string> child_env = changed_environment(env);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            close(log);
        }
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, STDIN_FILENO);
        exec_in_child(argv, child_env);
    }
    return pid;
}

command_result_t wait_command(pid_t pid, int timeout_ms) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return result_of(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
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
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string report_value(const std::string& text, const std::string& key) {
    for (const std::string& line : split_lines(text))
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    return "";
}

std::vector<std::string> files_below(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
}

