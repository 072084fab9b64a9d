#pragma once
// The names in a folder, read whole before a caller changes anything in it (a removal or a move
// while readdir runs could make the listing skip or repeat an entry).
#include <string>
#include <vector>

namespace platform {

// The names of the entries of the folder open on dirFd, in the order the file system lists them
// ("." and ".." left out), from its start whatever an earlier listing of dirFd read. dirFd stays
// open and the caller's. False when the folder cannot be listed (errno tells why).
bool ListFolderNames(int dirFd, std::vector<std::string>& names);

}  // namespace platform
