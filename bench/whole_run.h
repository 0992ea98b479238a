#pragma once
// A whole run of a program, as the benchmarks time the viewer and its peers: standard
// input, output and error on /dev/null, the wall time from start to end and the peak
// resident memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct WholeRun {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;   // the exit status, or -1 when the program did not exit
};

// args[0] is looked up on the PATH; `env` is the whole environment.
inline WholeRun RunWhole(const std::vector<std::string>& args, std::vector<std::string> env) {
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        perror("posix_spawnp");
        exit(1);
    }
    int ended = 0;
    struct rusage usage = {};
    wait4(pid, &ended, 0, &usage);
    WholeRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}
