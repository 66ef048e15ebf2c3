// Inputs shared by the subcommands: whole files, and minisign keys and signatures given as text
// or as files.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "update/base64.h"
#include "update/minisign.h"

namespace orva::cli {

inline std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// KEY and SIG are the texts of the configuration and the manifest (Base64 of the minisign
// file), or the path of a file holding either that text or the minisign file itself.
inline std::string minisign_argument(const std::string& argument) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(argument, error)) {
        return argument;
    }
    std::string content = read_whole_file(argument).value_or("");
    if (content.starts_with(update::UNTRUSTED_COMMENT_PREFIX)) {
        return update::base64_encode(content);
    }
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
        content.pop_back();
    }
    return content;
}

}  // namespace orva::cli
