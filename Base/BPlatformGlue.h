// BPlatformGlue: the small pieces that connect the 3D base library to the desktop: runtime
// start-up (nothing to do on Linux), copying, moving and linking items, and launching a program
// detached from this process. Stateless.
#pragma once

// Nothing to prepare or release on Linux; kept for the engine's start-up and shut-down calls.
void BInitCocoa();
void BFinishCocoa();

// Copies (folders recursively, links as links) or moves the item at `from` to `to`. False when
// `from` does not exist, `to` already exists, or the operation fails; nothing is replaced.
bool copyFile(const char* from, const char* to);
bool moveFile(const char* from, const char* to);
// Creates a symbolic link at `link` whose content is `target`; false when `link` exists.
bool createFileSystemLink(const char* link, const char* target);

// Starts `program` (looked up in PATH) with `argument` as its one argument, without a shell and
// without waiting for it, in a session of its own with no blocked signals (double fork, so no child
// is left to reap). 0 when the program was started, -1 when it could not be (for instance when it is
// not installed).
int BLaunchDetached(const char* program, const char* argument);
