// A test that wants a machine of its own in a child process: this test
// program started again, fresh.  A child made by fork alone would carry
// what the tests run before it in this process left (threads holding
// locks, a display connection, libraries a video driver loaded) and could
// hang or misbehave in it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts this program again running only the tests `filter` names, with the
// variables "NAME=value" of `set` in its environment and those named in
// `unset` removed.  The child's process id (for waitpid), -1 when it could
// not be started; a child that cannot run the program exits with code 2.
pid_t StartTestProcess(const std::string& filter, const std::vector<std::string>& set,
                       const std::vector<std::string>& unset = {});
