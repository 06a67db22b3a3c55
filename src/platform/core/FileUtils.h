#pragma once
// File helpers. Every rewrite goes through ReplaceFileContents so that a failure at
// any point leaves the old file byte for byte as it was.

#include <cstddef>
#include <string>
#include <vector>

// True for an existing regular file (symbolic links followed); false for a folder,
// a missing path or anything else.
bool FileExists(const std::string& path);

// Reads the whole file. Raises EFOpenError "Cannot open file "<path>". <reason>".
std::vector<unsigned char> ReadFileBytes(const std::string& path);

// What a copy carries over from its source besides the content.
struct TFileAttributes {
  bool Valid = false;
  unsigned Permissions = 0;
  long long AccessSeconds = 0, AccessNanoseconds = 0;
  long long ModifySeconds = 0, ModifyNanoseconds = 0;
};

// Replaces the file at path with data: written to a temporary file in the same folder,
// flushed, given the old file's permission bits (and owner and group, where allowed),
// then renamed over it. A symbolic link is followed, so the link stays and its target
// is replaced; a hard-linked file gets a copy of its own. A new file gets the usual
// permissions (0666 less the umask). Given attributes replace both: the new file then
// carries their permission bits and time stamps.
// Raises EFCreateError "Cannot create file "<path>". <reason>"; on any failure the old
// file is untouched and the temporary file is gone.
void ReplaceFileContents(const std::string& path, const void* data, size_t size,
                         const TFileAttributes* attributes = nullptr);

// Copies source over target (replacing an existing target) the safe way above,
// keeping the source's modification time and permission bits.
// Raises EFOpenError for the source and EFCreateError for the target.
void CopyFileReplacing(const std::string& source, const std::string& target);
