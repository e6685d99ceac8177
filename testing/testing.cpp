#include "testing.h"

#include <fcntl.h>
#include <gd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

bool limit_file_size(unsigned long long bytes, bool kills)
{
    const rlimit limit{bytes, bytes}, no_core{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || (kills && setrlimit(RLIMIT_CORE, &no_core) != 0))
        return false;
    // A signal's disposition, ignored or not, stays across exec.
    std::signal(SIGXFSZ, kills ? SIG_DFL : SIG_IGN);
    return true;
}

// Starts `program` in `cwd` with standard input empty, standard output on
// `out_fd` and the given limits; gives the child's process id.
static pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, int out_fd, int other_fd, const Limits& limits = {})
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out_fd, STDOUT_FILENO);
        close(out_fd);
        if (other_fd >= 0)
            close(other_fd);
        std::FILE* null_in = std::fopen("/dev/null", "r");
        if (null_in)
            dup2(fileno(null_in), STDIN_FILENO);
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        if (limits.address_space_bytes) {
            rlimit limit{limits.address_space_bytes, limits.address_space_bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(127);
        }
        if (limits.file_size_bytes && !limit_file_size(limits.file_size_bytes, limits.file_size_kills))
            _exit(127);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// An exit code comes back as it is, a death by signal as 128 plus its number: SIGKILL, 9, gives
// 137.
static int wait_status(pid_t pid)
{
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

Started start_piped(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    const Limits& limits)
{
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = start_program(program, args, cwd, out[1], out[0], limits);
    close(out[1]);
    return {pid, out[0]};
}

RunResult finish_piped(const Started& started)
{
    RunResult result{"", -1};
    char buffer[4096];
    ssize_t got;
    while ((got = read(started.out_fd, buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<size_t>(got));
    close(started.out_fd);
    result.status = wait_status(started.pid);
    return result;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd)
{
    return finish_piped(start_piped(program, args, cwd));
}

RunResult run_limited(const std::string& program, const std::vector<std::string>& args, const Limits& limits,
                      const std::string& cwd)
{
    return finish_piped(start_piped(program, args, cwd, limits));
}

int run_to_full_disk(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd)
{
    int full = open("/dev/full", O_WRONLY);
    if (full < 0)
        throw std::runtime_error("cannot open /dev/full");
    pid_t pid = start_program(program, args, cwd, full, -1);
    close(full);
    return wait_status(pid);
}

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorlith-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in this same buffer.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // The error_code overload reports file system errors without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& content) const
{
    std::ofstream(file(name), std::ios::binary) << content;
}

std::string ScratchDir::read(const std::string& name) const
{
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool file_exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// On false, `picture` is left as it was. For a true-colour image the palette ends empty and the
// pixels hold packed colours; otherwise they are palette indexes, row by row.
bool read_png(const std::string& path, PalettePicture& picture)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    gdImagePtr image = gdImageCreateFromPng(in);
    std::fclose(in);
    if (!image)
        return false;
    picture.width = gdImageSX(image);
    picture.height = gdImageSY(image);
    picture.true_colour = gdImageTrueColor(image) != 0;
    picture.palette.clear();
    if (!picture.true_colour) {
        for (int k = 0; k < gdImageColorsTotal(image); k++)
            picture.palette.push_back({gdImageRed(image, k), gdImageGreen(image, k), gdImageBlue(image, k)});
    }
    picture.pixels.clear();
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++)
            picture.pixels.push_back(gdImageGetPixel(image, x, y));
    gdImageDestroy(image);
    return true;
}

void write_palette_png(const std::string& path, const PalettePicture& picture)
{
    gdImagePtr image = gdImageCreate(picture.width, picture.height);
    if (!image)
        throw std::runtime_error("gdImageCreate failed");
    // A new palette image hands out indexes from 0 upwards, so colour k of the palette gets index
    // k, which the pixel values rely on.
    for (const Rgb& colour : picture.palette)
        gdImageColorAllocate(image, colour.red, colour.green, colour.blue);
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++)
            gdImageSetPixel(image, x, y, picture.at(x, y));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        gdImageDestroy(image);
        throw std::runtime_error("cannot write " + path);
    }
    gdImagePng(image, out);
    std::fclose(out);
    gdImageDestroy(image);
}

std::string text_of(const mpz_t value)
{
    char* digits = mpz_get_str(nullptr, 10, value);
    std::string result = digits;
    // GMP's text must go back to GMP's own allocator.
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    // The size counts the closing null byte: "177" takes 4 bytes.
    release(digits, result.size() + 1);
    return result;
}

std::string output_shown_by(const std::function<void()>& work)
{
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    if (!capture)
        throw std::runtime_error("tmpfile failed");
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    work();
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = pread(fileno(capture), buffer, sizeof buffer, static_cast<off_t>(shown.size()))) > 0;)
        shown.append(buffer, static_cast<size_t>(got));
    // What is still buffered goes to the capture, not to the test's output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(capture);
    return shown;
}

std::vector<std::string> files_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> files_in(const ScratchDir& scratch)
{
    return files_in(scratch.path());
}

// What the process maps now, in bytes.
static unsigned long long mapped_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    throw std::runtime_error("no VmSize in /proc/self/status");
}

// Sets the soft limit of `resource`, keeping the old limits in `cur` and `max`.
static void set_soft_limit(int resource, unsigned long long value, unsigned long long& cur, unsigned long long& max)
{
    rlimit limit{};
    getrlimit(resource, &limit);
    cur = limit.rlim_cur;
    max = limit.rlim_max;
    limit.rlim_cur = value;
    if (setrlimit(resource, &limit) != 0)
        throw std::runtime_error("setrlimit failed");
}

static void restore_limit(int resource, unsigned long long cur, unsigned long long max)
{
    rlimit limit{cur, max};
    setrlimit(resource, &limit);
}

RoomOnDisk::RoomOnDisk(unsigned long long bytes)
{
    before_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    set_soft_limit(RLIMIT_FSIZE, bytes, before_cur_, before_max_);
}

RoomOnDisk::~RoomOnDisk()
{
    restore_limit(RLIMIT_FSIZE, before_cur_, before_max_);
    std::signal(SIGXFSZ, before_handler_);
}

RoomInMemory::RoomInMemory(unsigned long long bytes)
{
    set_soft_limit(RLIMIT_AS, mapped_bytes() + bytes, before_cur_, before_max_);
}

RoomInMemory::~RoomInMemory()
{
    restore_limit(RLIMIT_AS, before_cur_, before_max_);
}

// /dev/full is character device 1, 7 on Linux.
static const dev_t full_device = makedev(1, 7);

std::string make_full_device(const std::string& path)
{
    if (mknod(path.c_str(), S_IFCHR | 0666, full_device) != 0)
        return std::string("cannot make a device node here (") + std::strerror(errno) + ")";
    const int fd = open(path.c_str(), O_WRONLY);
    const bool full = fd >= 0 && write(fd, "x", 1) < 0 && errno == ENOSPC;
    if (fd >= 0)
        close(fd);
    if (full)
        return "";
    unlink(path.c_str());
    return "a device node made here does not act as /dev/full (a file system mounted nodev)";
}

bool is_full_device(const std::string& path)
{
    struct stat node {};
    return stat(path.c_str(), &node) == 0 && S_ISCHR(node.st_mode) && node.st_rdev == full_device;
}
