#include "platform/FolderListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

namespace platform {

bool ListFolderNames(int dirFd, std::vector<std::string>& names)
{
    names.clear();
    // A copy, for closedir to close; it shares its position with dirFd, hence the rewind.
    const int listFd = dup(dirFd);
    if (listFd < 0)
        return false;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        const int error = errno;
        close(listFd);
        errno = error;
        return false;
    }
    rewinddir(dir);
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    const int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

}  // namespace platform
