#pragma once
// Replacing a file in one step: the content goes to a temporary file in the same folder, is flushed
// to disk and then renamed over the target, so that a crash leaves either the old file or the new
// one, never a truncated one.
#include <string>

namespace orbelo::platform {

// Writes `content` to `path` atomically. `mode` is the new file's permission bits (Linux; ignored on
// Windows). A symbolic link at `path` is followed: its target is replaced. Throws std::system_error
// naming the path when the file cannot be written; the old file is then left as it was.
void ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode);

}  // namespace orbelo::platform
