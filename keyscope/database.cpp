#include "keyscope.h"

#include "codec.h"

#include "console.h"
#include "whole_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

PermDatabase Spdb;
std::FILE* pFperm = nullptr;
int aiColPal[256];

// A zero-filled mpz_t has no limbs, so mpz_clear on it would free garbage:
// the record remembers whether mKeys was initialised.
static bool bKeysHeld = false;

bool db_keys_held()
{
    return bKeysHeld;
}

// Releases what the record owns and zeroes it. The stream of the database it
// held is closed too: nothing reads or writes it again.
static void db_clear()
{
    if (bKeysHeld)
        mpz_clear(Spdb.mKeys);
    bKeysHeld = false;
    if (Spdb.pImage)
        gdImageDestroy(Spdb.pImage);
    Spdb = PermDatabase{};
    if (pFperm)
        std::fclose(pFperm);
    pFperm = nullptr;
}

// The palette picture and aiColPal hold 256 entries, and cell indices are
// ints, so a database outside these limits is refused before libgd or GMP
// sees it; so is one whose P and its decimal digits, held at once while P is
// written or read, and its W x H picture do not fit in the memory the
// process can still have. On open P has the digits the file holds, at most
// `dFileDigits`, since a P edited by hand is held as it stands. Returns the
// length of the message printed, 0 when the size is taken.
static int db_refuse_size(long lW, long lH, long lC, double dFileDigits)
{
    bool bInside = lC >= 1 && lC <= 256 && lW >= 1 && lH >= 1 && lW <= INT32_MAX / lH;
    if (!bInside)
        return print_now("Database size out of range: W=%ld H=%ld C=%ld "
                         "(W and H at least 1, W*H below 2147483648, C from 1 to 256)\n",
                         lW, lH, lC);
    const double dCells = static_cast<double>(lW) * static_cast<double>(lH);
    const double dDigits = std::max(dCells * std::log10(static_cast<double>(lC)), dFileDigits);
    // P takes log2(10) bits a digit. GMP's power and its decimal conversion,
    // and on open the reading of the digits and their conversion, hold working
    // copies besides P and its digits: up to 2.4 and 2.8 times as much was
    // measured, so 4 times bounds it.
    const double dKeys = 4 * dDigits * (1 + std::log2(10.0) / 8);
    if (dKeys + palette_picture_bytes(static_cast<double>(lW), static_cast<double>(lH)) <= available_memory_bytes())
        return 0;
    return print_now("Database size too large for memory: W=%ld H=%ld C=%ld "
                     "(P and its decimal digits must fit in the memory available now)\n",
                     lW, lH, lC);
}

// The bytes of the file after what the stream has read: the most digits its
// P line can hold.
static double db_bytes_left(std::FILE* stream)
{
    struct stat file {};
    const long lRead = std::ftell(stream);
    if (fstat(fileno(stream), &file) != 0 || lRead < 0 || file.st_size <= lRead)
        return 0;
    return static_cast<double>(file.st_size - lRead);
}

int db_create(const char* name, int width, int height, int colours)
{
    db_clear();
    Spdb.lId = 1;
    Spdb.lColours = colours;
    Spdb.lWidth = width;
    Spdb.lHeight = height;
    // The cell count is a 32-bit product, wrapped rather than overflowed when
    // the size is out of range (and then refused just below).
    Spdb.lCells = static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));

    if (!name)
        return print_now("No database name given\n");
    if (int iLen = db_refuse_size(width, height, colours, 0))
        return iLen;

    // The database's name holds the old file or the whole new one at any
    // moment, even when keyscope is killed or the disk fills while P is
    // computed and written.
    std::string file = std::string(name) + "_" + std::to_string(width) + "_" + std::to_string(height) + "_" +
                       std::to_string(colours) + ".perm";
    WholeFile out;
    if (!whole_file_open(out, file.c_str(), "w"))
        return print_now("fopen () failed");
    pFperm = out.stream;

    mpz_t mBase;
    mpz_init(mBase);
    mpz_init(Spdb.mKeys);
    bKeysHeld = true;
    mpz_set_ui(mBase, static_cast<uint32_t>(Spdb.lColours));
    mpz_pow_ui(Spdb.mKeys, mBase, static_cast<uint32_t>(Spdb.lCells));
    mpz_clear(mBase);

    std::fprintf(pFperm, "ID=%ld\n", static_cast<long>(Spdb.lId));
    std::fprintf(pFperm, " W=%ld\n", static_cast<long>(Spdb.lWidth));
    std::fprintf(pFperm, " H=%ld\n", static_cast<long>(Spdb.lHeight));
    std::fprintf(pFperm, " C=%ld\n", static_cast<long>(Spdb.lColours));
    gmp_fprintf(pFperm, " P=%Zd\n", Spdb.mKeys);
    // The stream stays open for the rest of the run, on the file that now
    // has the database's name; the lines are on disk from here on.
    const WholeFileResult result = whole_file_commit(out, true);
    pFperm = out.stream;
    if (result != whole_file_done) {
        // As after a file that cannot be opened: the size stays, P goes.
        mpz_clear(Spdb.mKeys);
        bKeysHeld = false;
        return print_now(result == whole_file_not_written ? "fprintf(%s) failed\n" : "rename(%s) failed\n",
                         file.c_str());
    }

    image_init(&Spdb.pImage);
    return IUP_DEFAULT;
}

bool choose_existing_file(std::string& path, const char* filter, const char* title)
{
    Ihandle* dialog = IupFileDlg();
    IupSetAttribute(dialog, "DIALOGTYPE", "OPEN");
    IupSetAttribute(dialog, "MULTIPLEFILES", "NO");
    IupSetAttribute(dialog, "FILTER", filter);
    IupSetAttribute(dialog, "TITLE", title);
    IupPopup(dialog, IUP_CURRENT, IUP_CURRENT);
    const char* value = IupGetInt(dialog, "STATUS") == 0 ? IupGetAttribute(dialog, "VALUE") : nullptr;
    const bool chosen = value != nullptr;
    if (chosen)
        path = value;
    IupDestroy(dialog);
    return chosen;
}

int btnOpenCallback(Ihandle*)
{
    std::string path;
    if (!choose_existing_file(path, "*.perm", "Select Perm File..."))
        return IUP_DEFAULT;

    db_clear();
    print_now("file=[%s]\n", path.c_str());
    pFperm = std::fopen(path.c_str(), "r");
    if (!pFperm)
        return IUP_DEFAULT;

    // fscanf and gmp_fscanf share the stream: each read starts where the last
    // one stopped, and a read whose letter is not there leaves its value 0.
    long lId = 0, lW = 0, lH = 0, lC = 0;
    std::fscanf(pFperm, "ID=%ld\n", &lId);
    std::fscanf(pFperm, "W=%ld\n", &lW);
    std::fscanf(pFperm, "H=%ld\n", &lH);
    std::fscanf(pFperm, "C=%ld\n", &lC);
    // P is read only for a size, and a P line, that fit.
    if (db_refuse_size(lW, lH, lC, db_bytes_left(pFperm))) {
        db_clear();
        return IUP_DEFAULT;
    }
    mpz_init(Spdb.mKeys);
    bKeysHeld = true;
    gmp_fscanf(pFperm, "P=%Zd\n", Spdb.mKeys);
    Spdb.lId = static_cast<int32_t>(lId);
    Spdb.lWidth = static_cast<int32_t>(lW);
    Spdb.lHeight = static_cast<int32_t>(lH);
    Spdb.lColours = static_cast<int32_t>(lC);
    image_init(&Spdb.pImage);
    return IUP_DEFAULT;
}

int image_init(gdImagePtr* picture)
{
    *picture = gdImageCreate(Spdb.lWidth, Spdb.lHeight);
    if (!*picture)
        std::exit(print_now("gdImageCreate () failed"));
    std::vector<PaletteColour> entries = palette_init(*picture, Spdb.lColours);
    // The codec prints the palette lines as keyrender does; keyscope shows
    // them at once like its own.
    std::fflush(stdout);
    for (size_t k = 0; k < entries.size() && k < 256; k++)
        aiColPal[k] = static_cast<int>(cdEncodeColor(static_cast<unsigned char>(entries[k].red),
                                                     static_cast<unsigned char>(entries[k].green),
                                                     static_cast<unsigned char>(entries[k].blue)));
    return 0;
}
