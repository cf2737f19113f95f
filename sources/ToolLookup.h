// Finding and running the outside programs (nkf, lame, quillfetch): first in
// the program's own directory, then along PATH.
#pragma once

#include <string>
#include <vector>

// Full path of an executable regular file `name` in programDir, else in the
// first PATH directory that has one; empty when there is none.  An empty
// programDir is skipped.
std::string FindTool(const std::string& programDir, const std::string& name);

// Directory of the running executable; empty when it cannot be found.
std::string RunningProgramDirectory();

// Runs program with the arguments as they are (each one argument, never
// through a shell), standard input, output and error on /dev/null, and
// waits for it.  Its exit status, or -1 when it could not be started or did
// not end normally.
int RunProgramSync(const std::string& program, const std::vector<std::string>& args);
