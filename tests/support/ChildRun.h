// Runs a program for a test and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ChildResult {
    int status = -1;  // exit status, -1 when it did not start or end normally
    std::string out;
    std::string err;
};

// argv[0] is the program's path; extraEnv entries ("NAME=value") are added
// to (or replace in) the test's own environment.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
