// Independent jobs of the data generator run side by side, each in a process
// of its own: a job starts from the generator's state at the fork and
// nothing it changes in memory reaches the others, so every job makes the
// same bytes however many run at once.  Jobs must write different files.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace datagen {

// The processor count (at least 1): the default number of jobs at once.
int DefaultJobCount();

// Runs every job, at most `jobs` at a time, each in a forked process; with
// `jobs` 1, or where no process can be forked, one after the other in this
// process.  True when every job returned true (a job that dies counts as
// false, with a line on stderr).
bool RunJobs(const std::vector<std::function<bool()>>& work, int jobs);

// Whether item `i` of a writer's list, split into `parts` jobs, is made by
// job `part`: every parts-th item from the part-th.  A writer that also
// makes a contact sheet (`sheetDir` not empty) needs every item for it, so
// then job 0 makes them all and the others none.
bool OwnsPart(size_t i, int part, int parts, const std::string& sheetDir);

}  // namespace datagen
