// The user's own folders (settings, data, cache, state, runtime, documents) by the XDG base-directory
// rules: the one resolver of the 2D side and the 3D engine. Owns nothing; reads the environment.
#pragma once

#include <string>

// Every answer is worked out afresh from the environment at each call, never kept (as GLib's
// g_get_user_*_dir keep theirs for the process): the window points the variables at a private home
// before its toolkit starts, and tests change them between cases. Plain C++ and POSIX, so that a
// command-line render loads no window library.
//
//   kConfig     $XDG_CONFIG_HOME, else <home>/.config
//   kData       $XDG_DATA_HOME,   else <home>/.local/share
//   kCache      $XDG_CACHE_HOME,  else <home>/.cache
//   kState      $XDG_STATE_HOME,  else <home>/.local/state
//   kRuntime    $XDG_RUNTIME_DIR, no fallback (its users keep a private temporary folder instead)
//   kDocuments  XDG_DOCUMENTS_DIR of <config>/user-dirs.dirs, else <home>/Documents
//
// A variable counts only when it holds an absolute path (relative ones are ignored, as the rules
// say). <home> is RV_UsableHome(): the password entry is never asked, so a missing or read-only
// HOME leaves the folders that fall back on it empty rather than landing in another home.
enum class RV_UserFolder { kConfig, kData, kCache, kState, kRuntime, kDocuments };

// HOME when it names, absolutely, an existing folder this process may write into; empty otherwise
// (unset, HOME=/nonexistent as system users have, a file, read-only).
std::string RV_UsableHome();

// The folder of that kind, without a final '/'; empty when it has no place. Nothing is made.
std::string RV_UserFolderPath(RV_UserFolder kind);

// The folder of that kind with `below` (a relative path, may be empty) appended, made when missing;
// empty when it cannot be made or written into. A missing base folder is made (mode 0700) only where
// its parent exists, so that no home, nor a folder above one, is ever made; the runtime folder is
// never made (the session gives it). The folders below the base get mode 0777 less the umask.
std::string RV_MakeUserFolder(RV_UserFolder kind, const std::string& below = std::string());

// Whether the home folders (config, data, cache, state) have no place for some of them: no usable
// home and no variable naming their folder. Libraries that are not ours then fall back on the
// password entry's home (Mesa's shader cache does, whatever HOME says).
bool RV_UserFoldersNeedCover();

// Points what has no place into `home`, a private folder of the run: HOME when it is not usable, and
// each of XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME that has no place, at the
// usual folder below it. Changes the environment: call before any other thread starts.
void RV_CoverUserFolders(const std::string& home);
