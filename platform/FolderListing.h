#pragma once
// The entries of a folder as the system lists them, without looking at each file: faster than
// a directory_iterator for folders that are listed often (the certificate stores).
#include <sys/types.h>

#include <string>
#include <vector>

struct FolderEntry {
    std::string name;
    ino_t inode = 0;
    unsigned char type = 0;  // DT_REG, DT_DIR, ... or DT_UNKNOWN when the file system does not say
};

// Every entry but "." and ".." of the open folder `folderFd` (which stays open and unmoved);
// empty when it cannot be listed.
std::vector<FolderEntry> ListFolder(int folderFd);

// True when the entry is a regular file (a symbolic link is not), asking the file system only
// when the listing did not say.
bool IsRegularFile(int folderFd, const FolderEntry& entry);
