#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// As many links as the kernel follows in one path; a longer chain gets the
// kernel's own ELOOP from the open that follows.
const int kMostLinks = 40;

// The folder part of a name with its last '/', or "" for a name in the
// working folder.
std::string folder_of(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The file a name stands for: where the symbolic links at its last part lead,
// a relative link read from the link's own folder. Links in the folder part
// need no following: the kernel follows them in every call on the name.
std::string followed(const std::string& path)
{
    std::string name = path;
    for (int links = 0; links < kMostLinks; links++) {
        struct stat link {};
        if (lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            break;
        // st_size is the target's length, but a link may change under us.
        std::vector<char> target(static_cast<size_t>(link.st_size) + 2);
        const ssize_t length = readlink(name.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size())
            break;
        std::string to(target.data(), static_cast<size_t>(length));
        name = to[0] == '/' ? to : folder_of(name) + to;
    }
    return name;
}

// What fopen's "w" would say of the name, without emptying an old file or
// leaving a new one behind.
bool fopen_would_open(const std::string& name, bool exists)
{
    const int probe = exists ? open(name.c_str(), O_WRONLY | O_CLOEXEC)
                             : open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (probe < 0)
        return false;
    close(probe);
    if (!exists)
        unlink(name.c_str());
    return true;
}

// The permissions of the file replaced, or those any new file gets.
void give_permissions(int fd, const struct stat* old)
{
    if (!old) {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        return;
    }
    // Owner and group first, since changing them clears the set-id bits.
    // Only root may give the file to another owner, and anyone may give it a
    // group they belong to; what cannot be kept stays its maker's, without
    // the set-id bit that would then be the maker's.
    mode_t mode = old->st_mode & 07777;
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID);
        if (fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0)
            mode &= ~static_cast<mode_t>(S_ISGID);
    }
    fchmod(fd, mode);
}

// In a folder with the sticky bit (/tmp, say) only the owner of a file, of
// the folder, or root may put another file in its place.
bool replaceable(const std::string& folder, const struct stat& old)
{
    struct stat dir {};
    if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0)
        return false;
    const uid_t me = geteuid();
    return !(dir.st_mode & S_ISVTX) || me == 0 || old.st_uid == me || dir.st_uid == me;
}

bool open_straight(WholeFile& file, const char* mode)
{
    file.stream = std::fopen(file.name.c_str(), mode);
    return file.stream != nullptr;
}

}  // namespace

bool whole_file_open(WholeFile& file, const char* path, const char* mode)
{
    file = WholeFile{};
    file.name = followed(path);
    struct stat old {};
    const bool exists = stat(file.name.c_str(), &old) == 0;
    // A device or a pipe is no file to replace, and a folder at the name gets
    // fopen's own refusal.
    if (exists && !S_ISREG(old.st_mode))
        return open_straight(file, mode);
    if (!fopen_would_open(file.name, exists))
        return false;

    const std::string folder = folder_of(file.name);
    if (exists && !replaceable(folder, old))
        return open_straight(file, mode);
    // A short name of fixed length, so that it fits wherever the name does.
    std::string temporary = folder + ".quorlith.XXXXXX";
    const int fd = mkstemp(temporary.data());
    // A folder that takes no new file, where the file itself may be written.
    if (fd < 0)
        return open_straight(file, mode);
    give_permissions(fd, exists ? &old : nullptr);
    file.stream = fdopen(fd, mode);
    if (!file.stream) {
        const int error = errno;
        close(fd);
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    file.temporary = temporary;
    return true;
}

WholeFileResult whole_file_commit(WholeFile& file, bool keep_open)
{
    // A short write shows in the stream's error flag, or only in the flush.
    bool written = std::fflush(file.stream) == 0 && !std::ferror(file.stream);
    if (!keep_open) {
        written = std::fclose(file.stream) == 0 && written;
        file.stream = nullptr;
    }
    if (!written) {
        whole_file_abandon(file);
        return whole_file_not_written;
    }
    if (!file.temporary.empty() && std::rename(file.temporary.c_str(), file.name.c_str()) != 0) {
        whole_file_abandon(file);
        return whole_file_not_placed;
    }
    file.temporary.clear();
    return whole_file_done;
}

void whole_file_abandon(WholeFile& file)
{
    if (file.stream)
        std::fclose(file.stream);
    file.stream = nullptr;
    // A file written straight is no partial copy to remove: a device stays,
    // and a file that could not be made anew was written in place.
    if (!file.temporary.empty())
        unlink(file.temporary.c_str());
    file.temporary.clear();
}
