// Subcommands of orva-agenda-cli. Each takes the arguments that follow its name and returns the
// process exit status; results go to standard output, refusals and errors to standard error.
#pragma once

#include <string>
#include <vector>

namespace orva::cli {

using Args = std::vector<std::string>;

int cmd_normalize(const Args& args);
int cmd_deeplink(const Args& args);
int cmd_settings(const Args& args);
int cmd_probe(const Args& args);
int cmd_verify_update(const Args& args);
int cmd_check_update(const Args& args);
int cmd_release_manifest(const Args& args);
int cmd_apply_update(const Args& args);

}  // namespace orva::cli
