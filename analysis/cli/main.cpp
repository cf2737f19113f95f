// larkspan-cli: the analysis of Larkspan for batch work and scripting.
#include <iostream>
#include <string>
#include <vector>

#include "analysis/cli/CliCommands.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, std::cout, std::cerr);
}
