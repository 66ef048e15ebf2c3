// Replacing small files whole, so that a crash or power cut at any moment leaves either the
// previous or the new complete file.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace orva::base {

// The steps of a replacement, in order; a hook may stop it after any of them.
enum class ReplaceStep { WroteTemporary, SyncedTemporary, Renamed, SyncedDirectory };
using ReplaceHook = std::function<bool(ReplaceStep)>;  // false stops the replacement there

// Replaces `dir`/`name` with `text`: a new temporary file named `temporary_prefix` and random
// letters, created exclusively and never through a link (permission bits 0666 less the
// file-creation mask), flushed to stable storage, renamed over the file, then the folder
// flushed. `dir` must exist. False when the file could not be replaced (the temporary file is
// removed) or a hook stopped the replacement (after Renamed, the file has been replaced); a
// failed flush of the folder alone still counts as replaced.
bool replace_file(const std::filesystem::path& dir, std::string_view name,
                  std::string_view temporary_prefix, std::string_view text,
                  const ReplaceHook& hook = {});

}  // namespace orva::base
