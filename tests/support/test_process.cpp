/*
 * Starts the running test binary again in a forked child, with a gtest filter and an edited copy
 * of the environment. The parent gets fork's result straight back, while the child either becomes
 * the new program or exits.
 */
#include "test_process.h"

#include <unistd.h>

extern char** environ;

pid_t StartTestProcess(const std::string& filter, const std::vector<std::string>& set,
                       const std::vector<std::string>& unset)
{
    // Everything the child needs is made before the fork: the child only
    // calls execve.
    const auto named = [](const std::string& entry, const std::string& name) {
        // The '=' check keeps longer names apart: for "FOO", "FOO=1" matches but "FOOBAR=1" does
        // not.
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        for (const std::string& name : unset) drop = drop || named(entry, name);
        // Inherited values of the variables in set are dropped too, so each replacement appended
        // below does not end up beside an old entry.
        for (const std::string& s : set) drop = drop || named(entry, s.substr(0, s.find('=')));
        if (!drop) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    // These pointers lead into env's own strings, so env must not change from here on.
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = "test";
    std::string filterArg = "--gtest_filter=" + filter;
    char* argv[] = {program.data(), filterArg.data(), nullptr};
    const pid_t pid = fork();
    if (pid != 0) return pid;
    execve("/proc/self/exe", argv, envp.data());
    _exit(2);
}
