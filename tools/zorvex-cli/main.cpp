// zorvex-cli: the viewer's codec, conversion and listing logic on the command line.
#include "tools/zorvex-cli/Commands.h"
#include "imaging/Crde96.h"
#include "platform/TerminationSignals.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

std::map<std::string, cli::Command>& cli::commands()
{
    static std::map<std::string, Command> table;
    return table;
}

static void usage(FILE* out)
{
    std::fprintf(out, "usage: zorvex-cli COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& [name, cmd] : cli::commands())
        std::fprintf(out, "  %-10s %s\n", name.c_str(), cmd.summary.c_str());
    std::fprintf(out, "\n'zorvex-cli COMMAND --help' describes one command.\n");
}

// zorvex-cli prints its own messages only: Qt's diagnostics (such as QStandardPaths warning
// about XDG_RUNTIME_DIR when the offscreen platform starts) are not for the user of a command.
// A fatal one still explains why the program stops.
static void qtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "zorvex-cli: %s\n", qPrintable(message));
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(qtMessages);
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    auto it = cli::commands().find(argv[1]);
    if (it == cli::commands().end()) {
        std::fprintf(stderr, "zorvex-cli: unknown command '%s'\n", argv[1]);
        usage(stderr);
        return 2;
    }
    // Ended by a signal, the command still takes its Ghostscript and temporary files with it.
    platform::AddTerminationCleanup(imaging::EndExternalRenders);
    platform::EndOnTerminationSignals();
    return it->second.run(argc - 1, argv + 1);
}
