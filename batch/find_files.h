// The file search of batch mode.
#pragma once

#include <string>
#include <vector>

namespace upd {

// True when Name matches the wildcard Mask without regard to case: "?" is one character, "*"
// any run of them; "*.*" matches every name.
bool MatchesMask(const std::string& Name, const std::string& Mask);

// Appends to List Dir + name of every file (not folder) in Dir whose name matches Mask, with a
// "/" put behind a Dir that is not empty and lacks one; an empty Dir is the current directory
// and gives bare names. With Recursive, the files of the subfolders (depth first) come before
// the folder's own; symbolic links to folders are not followed. List is neither cleared nor
// sorted.
void FindFiles(const std::string& Dir, const std::string& Mask, std::vector<std::string>& List,
               bool Recursive);

}  // namespace upd
