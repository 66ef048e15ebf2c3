// Test helpers for the update client: scratch directories, files, external tools (minisign, tar,
// the hostile-archive writer update_fixtures.py) and minisign key pairs made at test time.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace orva::test::update {

namespace fs = std::filesystem;
using orva::test::TempDir;

inline std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Runs a command (arguments quoted), its output discarded unless `output` is given; returns its
// exit status.
inline int run(const std::vector<std::string>& args, const fs::path& output = {}) {
    std::string command;
    for (const auto& arg : args) {
        command += quote(arg) + " ";
    }
    command += output.empty() ? ">/dev/null 2>&1" : ">" + quote(output.string()) + " 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool have_tool(const std::string& name) {
    return run({"sh", "-c", "command -v " + name}) == 0;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Every path below `root` (relative), links not followed, with a marker of its kind and size.
inline std::set<std::string> snapshot(const fs::path& root) {
    std::set<std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        auto status = it->symlink_status();
        std::string kind = fs::is_symlink(status) ? "link"
                           : fs::is_directory(status)
                               ? "dir"
                               : "file:" + std::to_string(fs::file_size(it->path()));
        entries.insert(it->path().lexically_relative(root).string() + " " + kind);
    }
    return entries;
}

inline const fs::path& fixture_script() {
    static const fs::path script = fs::path(ORVA_TEST_SUPPORT) / "update_fixtures.py";
    return script;
}

// A minisign key pair without password, made with the real tool.
struct KeyPair {
    fs::path public_file;
    fs::path secret_file;

    static KeyPair generate(const fs::path& directory, const std::string& name) {
        KeyPair pair{directory / (name + ".pub"), directory / (name + ".key")};
        if (run({"minisign", "-G", "-W", "-f", "-p", pair.public_file.string(), "-s",
                 pair.secret_file.string()}) != 0) {
            throw std::runtime_error("minisign -G failed");
        }
        return pair;
    }

    // Signs `file`; returns the raw signature file. `legacy` makes an "Ed" signature over the
    // bytes, otherwise an "ED" one over their BLAKE2b digest.
    std::string sign(const fs::path& file, const std::string& trusted_comment,
                     bool legacy = false) const {
        fs::path signature = file.string() + ".minisig";
        std::vector<std::string> args{"minisign", "-S",           "-s", secret_file.string(),
                                      "-m",       file.string(),  "-x", signature.string(),
                                      "-t",       trusted_comment};
        if (legacy) {
            args.push_back("-l");
        }
        if (run(args) != 0) {
            throw std::runtime_error("minisign -S failed");
        }
        return read_file(signature);
    }
};

// Packs `members` of `directory` with tar and gzip into `archive`, as `tar -C DIRECTORY MEMBERS`
// names them ("." gives "./..." entries).
inline void pack(const fs::path& directory, const std::vector<std::string>& members,
                 const fs::path& archive) {
    std::vector<std::string> args{"tar", "-czf", archive.string(), "-C", directory.string()};
    args.insert(args.end(), members.begin(), members.end());
    if (run(args) != 0) {
        throw std::runtime_error("tar failed");
    }
}

// Builds "TOP/bin/orva-agenda" (a script printing `marker`) and a data file under `staging`.
inline void make_bundle_tree(const fs::path& staging, const std::string& marker,
                             const std::string& top = "orva-agenda") {
    write_file(staging / top / "bin" / "orva-agenda", "#!/bin/sh\necho " + marker + "\n");
    fs::permissions(staging / top / "bin" / "orva-agenda", fs::perms(0755));
    write_file(staging / top / "share" / "version.txt", marker + "\n");
}

// make_bundle_tree, then packs TOP into `archive`.
inline void make_bundle_archive(const fs::path& staging, const fs::path& archive,
                                const std::string& marker, const std::string& top = "orva-agenda") {
    make_bundle_tree(staging, marker, top);
    pack(staging, {top}, archive);
}

}  // namespace orva::test::update
