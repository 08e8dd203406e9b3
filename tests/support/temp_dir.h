// temp_dir: the one owner of the temporary directories of tests, benchmarks and fuzz
// targets. A directory is made with mkdtemp, and its path, device, inode and owning pid are
// recorded at once; at exit it is removed only when all of them still match, through file
// descriptors opened when it was made, never through a name rebuilt later.
#pragma once

#include <string>

namespace testsupport {

// The name prefix of every directory made here; nothing without it is ever removed.
inline constexpr const char temp_dir_prefix[] = "rididoda-test-";

// A fresh directory <TMPDIR or /tmp>/rididoda-test-XXXXXX for this process, made on the
// first call and removed when the process that made it exits. Ends the process with one
// line when TMPDIR is not an absolute path of plain characters (no whitespace, no shell
// metacharacters) or the directory cannot be made.
const std::string &tempDir();

// Points the per-user write directory (XDG_DATA_HOME) at <tempDir()>/xdg and the settings
// directory (XDG_CONFIG_HOME) at <tempDir()>/xdg-config, so a program run by hand never writes
// into the user's own ~/.local/share or ~/.config.
void usePrivateWriteDir();

// True when the path names something strictly inside tempDir(), once "." and ".." are
// resolved; tests check it before they remove anything whose name came from elsewhere.
bool insideTempDir(const std::string &path);

// Removes what the path names (a directory with its contents; a link itself, never what it
// points at), only when the path's directory lies in tempDir() or is it. False, with nothing
// removed, for a path elsewhere or a last component of "." or ".."; true when nothing is left.
bool removeInsideTempDir(const std::string &path);

// True when the path is absolute and holds only characters no shell gives a meaning to.
bool tempPathPlain(const std::string &path);

}  // namespace testsupport
