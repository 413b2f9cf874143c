/*
 * Runs each job in a forked child and learns its result only from the exit status, 0 for true and
 * 1 for false. The parent maps the pids of running children to job indexes, waits for one to end
 * whenever the map is full, and empties the map before it returns.
 */
#include "tools/parallel.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <thread>

namespace datagen {

int DefaultJobCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

bool RunJobs(const std::vector<std::function<bool()>>& work, int jobs)
{
    bool ok = true;
    if (jobs <= 1 || work.size() <= 1) {
        // The job is called on the left of && so that it still runs after an earlier one has
        // failed.
        for (const auto& job : work) ok = job() && ok;
        return ok;
    }
    std::map<pid_t, size_t> running;
    // Waits for one job to end; false when none is left to wait for.
    const auto reap = [&] {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        const auto it = running.find(pid);
        if (pid < 0 || it == running.end()) return false;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            if (!WIFEXITED(status)) std::fprintf(stderr, "gvdatagen: job %zu died\n", it->second + 1);
            ok = false;
        }
        running.erase(it);
        return true;
    };
    for (size_t i = 0; i < work.size(); ++i) {
        while (static_cast<int>(running.size()) >= jobs && reap()) {
        }
        // Nothing buffered may be written twice, by the parent and the child.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const bool done = work[i]();
            // _exit does not flush stdio, so without this the child's buffered output would be
            // lost.
            std::fflush(nullptr);
            ::_exit(done ? 0 : 1);
        }
        if (pid < 0) {
            ok = work[i]() && ok;
            continue;
        }
        running[pid] = i;
    }
    while (!running.empty() && reap()) {
    }
    return ok;
}

bool OwnsPart(size_t i, int part, int parts, const std::string& sheetDir)
{
    if (parts <= 1 || !sheetDir.empty()) return part == 0;
    // With 3 parts, part 1 makes items 1, 4, 7 and so on.
    return static_cast<int>(i % static_cast<size_t>(parts)) == part;
}

}  // namespace datagen
