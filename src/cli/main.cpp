// orva-agenda-cli: the application's checks and records for administrators and support staff.
#include <cstdio>
#include <iostream>
#include <string_view>

#include "cli/commands.h"

namespace {

// One entry of the command table: the name matched against the first argument, the usage line and
// summary for help, and the function that receives the remaining arguments and returns the exit
// status.
struct Subcommand {
    std::string_view name;
    std::string_view usage;
    std::string_view summary;
    int (*run)(const orva::cli::Args&);
};

// Table order is the order shown in help. main runs the first entry whose name matches.
constexpr Subcommand SUBCOMMANDS[] = {
    {"normalize", "normalize ADDRESS",
     "Print the canonical server URL of ADDRESS (exit 0), or the refusal sentence on standard "
     "error (exit 1).",
     orva::cli::cmd_normalize},
    {"deeplink", "deeplink URL",
     "Print the page path that an orva-agenda:// link asks for (exit 0), or nothing (exit 1).",
     orva::cli::cmd_deeplink},
    {"settings", "settings [--config-dir DIR]",
     "Print the settings as the application loads them from DIR (default: the user's "
     "configuration directory), in the settings file's own format.",
     orva::cli::cmd_settings},
    {"probe", "probe ADDRESS [--timeout SECONDS]",
     "Probe the server at ADDRESS (time limit 10 s by default) and print the diagnostic as "
     "JSON; exit 0 when the address, the web platform and its data service are all good, else 1.",
     orva::cli::cmd_probe},
    {"verify-update", "verify-update --pubkey KEY --signature SIG [--version V] FILE",
     "Verify FILE against a minisign signature as the updater does (KEY and SIG as Base64 text "
     "or files) and print the trusted comment (exit 0), or the error (exit 1). With --version, "
     "the signature must name version V.",
     orva::cli::cmd_verify_update},
    {"check-update", "check-update ENDPOINT [--current-version V] [--policy FILE]",
     "Print who installs this bundle's updates (the application itself, the system's package "
     "manager, or the organisation's policy, read from FILE, by default "
     "/etc/orva-agenda/policy.json: \"managed\" or \"off\"); then, unless updates are off, "
     "ask the update service at ENDPOINT (placeholders {{target}}, {{arch}}, "
     "{{current_version}}) and print the offered version, URL and notes (control characters "
     "shown as escapes), \"up to date\", or the error (exit 1).",
     orva::cli::cmd_check_update},
    {"release-manifest",
     "release-manifest --archive FILE --signature SIG --url URL [--notes TEXT] [--pub-date DATE]",
     "Print the update manifest of this build's release (its own version and platform), after "
     "verifying FILE and its minisign signature SIG with the public key compiled into this "
     "program; URL is where FILE is published. Used by packaging/make-release.",
     orva::cli::cmd_release_manifest},
    {"apply-update", "apply-update --archive FILE --signature FILE --version V",
     "Install a signed update archive in place of the bundle this program belongs to. The "
     "application runs it through pkexec when that bundle is not the user's to change; it "
     "verifies the archive with the public key compiled in and accepts only a newer version.",
     orva::cli::cmd_apply_update},
    {"integrate", "integrate [--system] [--remove]",
     "Register the installed bundle this program belongs to with the desktop: menu entry, "
     "icons, AppStream file and handler of orva-agenda:// links, for the current user "
     "($XDG_DATA_HOME) or, with --system, for every user (/usr/local/share). --remove undoes "
     "exactly what it wrote.",
     orva::cli::cmd_integrate},
};

// Each command gets two lines: its usage, then its summary indented below it.
void print_help(std::ostream& out) {
    out << "Usage: orva-agenda-cli COMMAND [ARGUMENTS]\n\n"
           "Checks and records of ORVA Agenda desktop.\n\nCommands:\n";
    for (const Subcommand& command : SUBCOMMANDS) {
        out << "  " << command.usage << "\n      " << command.summary << "\n";
    }
    out << "  --help\n      Show this help.\n";
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments after the program name and the command name go to the command. With no
    // command, begin and end are both argv + argc, so the list is empty. For example,
    // "orva-agenda-cli probe host" passes ["host"].
    const orva::cli::Args args(argv + (argc > 1 ? 2 : argc), argv + argc);
    // An empty name stands for "no command given". It matches no table entry.
    const std::string_view name = argc > 1 ? argv[1] : "";
    // Only an explicit request for help prints to standard output and exits 0.
    if (name == "--help" || name == "-h" || name == "help") {
        print_help(std::cout);
        return 0;
    }
    for (const Subcommand& command : SUBCOMMANDS) {
        if (command.name == name) {
            return command.run(args);
        }
    }
    // An unknown command is named before the help text. A missing command prints only the help.
    // Both go to standard error with exit 2, like the subcommands' own usage errors.
    if (!name.empty()) {
        std::cerr << "orva-agenda-cli: unknown command '" << name << "'\n\n";
    }
    print_help(std::cerr);
    return 2;
}
