#include "keyscope.h"

#include "codec.h"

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
// sees it. Returns the length of the message printed, 0 when within limits.
static int db_refuse_outside_limits(long lW, long lH, long lC)
{
    bool bInside = lC >= 1 && lC <= 256 && lW >= 1 && lH >= 1 && lW <= INT32_MAX / lH;
    if (bInside)
        return 0;
    return print_now("Database size out of range: W=%ld H=%ld C=%ld "
                       "(W and H at least 1, W*H below 2147483648, C from 1 to 256)\n",
                       lW, lH, lC);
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
    if (int iLen = db_refuse_outside_limits(width, height, colours))
        return iLen;

    std::string file = std::string(name) + "_" + std::to_string(width) + "_" + std::to_string(height) + "_" +
                       std::to_string(colours) + ".perm";
    pFperm = std::fopen(file.c_str(), "w");
    if (!pFperm)
        return print_now("fopen () failed");

    mpz_t mBase;
    mpz_init(mBase);
    mpz_init(Spdb.mKeys);
    bKeysHeld = true;
    mpz_set_ui(mBase, static_cast<uint32_t>(Spdb.lColours));
    mpz_pow_ui(Spdb.mKeys, mBase, static_cast<uint32_t>(Spdb.lCells));

    std::fprintf(pFperm, "ID=%ld\n", static_cast<long>(Spdb.lId));
    std::fprintf(pFperm, " W=%ld\n", static_cast<long>(Spdb.lWidth));
    std::fprintf(pFperm, " H=%ld\n", static_cast<long>(Spdb.lHeight));
    std::fprintf(pFperm, " C=%ld\n", static_cast<long>(Spdb.lColours));
    gmp_fprintf(pFperm, " P=%Zd\n", Spdb.mKeys);
    // The stream stays open for the rest of the run; without a flush an Open
    // of this file in the same run would find it empty.
    std::fflush(pFperm);

    image_init(&Spdb.pImage);
    mpz_clear(mBase);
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

    mpz_init(Spdb.mKeys);
    bKeysHeld = true;
    // fscanf and gmp_fscanf share the stream: each read starts where the last
    // one stopped, and a read whose letter is not there leaves its value 0.
    long lId = 0, lW = 0, lH = 0, lC = 0;
    std::fscanf(pFperm, "ID=%ld\n", &lId);
    std::fscanf(pFperm, "W=%ld\n", &lW);
    std::fscanf(pFperm, "H=%ld\n", &lH);
    std::fscanf(pFperm, "C=%ld\n", &lC);
    gmp_fscanf(pFperm, "P=%Zd\n", Spdb.mKeys);

    if (db_refuse_outside_limits(lW, lH, lC)) {
        db_clear();
        return IUP_DEFAULT;
    }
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
