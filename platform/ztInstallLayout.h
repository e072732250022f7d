#pragma once
// Where the programs and their files are: beside the running program (a build folder or a
// portable copy), or in the installed layout, where the helper programs live in the private
// program folder below the prefix and the user's files in the XDG folders.
#include <string>

// The folder of the running program (its real file), without a trailing "/".
std::string ProgramDir();

// The private program folder of an installation, relative to Dir (a program's folder, with or
// without a trailing "/"): Dir + "/../libexec/slidewright" for the default layout. The path is
// returned whether it exists or not.
std::string PrivateProgramDir(const std::string& Dir);

// The installed documentation folder, relative to Dir (a program's folder, with or without a
// trailing "/"): Dir + "/../share/doc/slidewright" for the default layout, whether it exists or not.
std::string DocumentationDir(const std::string& Dir);

// The path of a helper program: beside the running program when it is there, else in the
// installed private program folder when it is there; the path beside the program otherwise.
std::string HelperProgram(const std::string& Name);
// The same for a folder of data that goes with the helper programs.
std::string HelperFolder(const std::string& Name);

// Per-user folders: $XDG_CONFIG_HOME, $XDG_STATE_HOME and $XDG_CACHE_HOME when they hold an
// absolute path, else ~/.config, ~/.local/state and ~/.cache. No trailing "/".
std::string UserConfigHome();
std::string UserStateHome();
std::string UserCacheHome();
// The temporary folder: $TMPDIR when it holds an absolute path, else /tmp. No trailing "/".
std::string TemporaryFolder();
