// Files written whole: the one way the suite writes a file it makes (a
// database, a rendered picture, an imported picture). The name holds the old
// file or the whole new one at every moment, even when the disk fills or the
// run is killed half-way; a replaced file keeps its permission bits, owner
// and group, and a symbolic link at the name keeps pointing at the file.
#pragma once

#include <cstdio>
#include <string>

struct WholeFile {
    // Where the new content is written.
    std::FILE* stream = nullptr;
    // The file that receives it: the name given, its symbolic links followed.
    std::string name;
    // The new file beside the old one until it takes the name; empty when the
    // output is written straight (a device or a pipe, or a folder where no
    // new file can be made).
    std::string temporary;
};

// Opens `path` for writing with fopen's `mode` wherever fopen would open it,
// and fails (false, errno set) wherever fopen would fail: a name the file
// system refuses, a folder that is not there, a folder at the name, no right
// to write. Nothing of an old file changes yet.
bool whole_file_open(WholeFile& file, const char* path, const char* mode);

enum WholeFileResult {
    whole_file_done,
    // A write, the flush or the close failed (a full disk).
    whole_file_not_written,
    // The new file could not take the name.
    whole_file_not_placed,
};

// Puts the new content in place of the old once all of it is written. With
// `keep_open` the stream stays open on the file that now has the name;
// otherwise it is closed first, and a failed close is a failed write. After
// a failure the stream is closed, the temporary file removed and the old file
// left as it was.
WholeFileResult whole_file_commit(WholeFile& file, bool keep_open);

// Gives the new content up: the stream is closed, the temporary file removed
// and the old file left as it was.
void whole_file_abandon(WholeFile& file);
