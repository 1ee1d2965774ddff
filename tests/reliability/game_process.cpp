/*
 * Runs a program as a child process, with standard output on a raw pseudo-terminal and standard
 * error in a file, and collects its output and status. Callers repeat Poll, which checks for the
 * child's end and reads what is ready, until it returns false. Reap is where running_ turns false,
 * and Signal and Kill test that flag first, so no signal goes to a pid that was already waited for
 * and may have been reused.
 */
#include "tests/reliability/game_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace reliability {

GameProcess::GameProcess(const std::string& game, const std::vector<std::string>& args,
                         const std::string& errFile) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        // Saved first because close may change errno. A constructor that throws gets no destructor
        // call, so each failure path closes the master itself.
        const int e = errno;
        if (master_ >= 0) ::close(master_);
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(e));
    }
    const char* slaveName = ::ptsname(master_);
    const int slave = slaveName ? ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) {
        ::close(master_);
        throw std::runtime_error("cannot open the pseudo-terminal's other end");
    }
    // Bytes as they are: no newline translation, no echo.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 1 does not inherit close-on-exec, so it survives into the game while
    // the original descriptors close.
    posix_spawn_file_actions_adddup2(&actions, slave, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The pointers borrow the strings of game and args, which outlive the spawn call; the null
    // entry ends the array.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(game.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, game.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        ::close(master_);
        throw std::runtime_error("cannot start '" + game + "': " + std::strerror(spawned));
    }
    running_ = true;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

GameProcess::~GameProcess() {
    if (running_) Kill();
    if (master_ >= 0) ::close(master_);
}

void GameProcess::Drain(std::string& out) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // EAGAIN, or EIO once the game is gone
    }
}

void GameProcess::Reap(bool block) {
    if (!running_) return;
    int wstatus = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &wstatus, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // With WNOHANG a result of 0 means the child still runs, so the state stays as it is.
    if (done != pid_) return;
    running_ = false;
    exited_ = WIFEXITED(wstatus);
    // A game ended by SIGKILL, signal 9, gets 128 + 9 = 137.
    status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

bool GameProcess::Poll(int waitMs, std::string& out) {
    // Must come before the read: output written between a read and a later check for the end would
    // be left behind.
    Reap(false);
    if (!running_) {
        Drain(out);
        return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) > 0) Drain(out);
    return true;
}

void GameProcess::Signal(int signal) {
    if (running_) ::kill(pid_, signal);
}

void GameProcess::Kill() {
    if (!running_) return;
    ::kill(pid_, SIGKILL);
    // Blocks until the child is collected, so status() is set on return and no zombie remains.
    Reap(true);
}

FinishedRun RunToEnd(const std::string& game, const std::vector<std::string>& args,
                     const std::string& errFile) {
    FinishedRun run;
    {
        GameProcess process(game, args, errFile);
        while (process.Poll(100, run.out)) {
        }
        run.status = process.status();
    }
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

}  // namespace reliability
