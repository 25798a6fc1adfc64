#pragma once
// zorvex-cli's sub-commands register themselves here, one file each.
#include <functional>
#include <map>
#include <string>

namespace cli {

struct Command {
    std::string summary;
    std::function<int(int argc, char** argv)> run; // argv[0] is the command's name
};

std::map<std::string, Command>& commands();

struct Register {
    Register(const std::string& name, std::string summary, std::function<int(int, char**)> run)
    {
        commands()[name] = Command{std::move(summary), std::move(run)};
    }
};

} // namespace cli
