#include "keyscope.h"

#include "codec.h"

#include <cstring>
#include <string>

using on_demand::pixel_from_perm;

cdCanvas* cd = nullptr;

// Whether the record holds a picture to decode into and paint, and keys to
// draw from; after a failed create or open, or with a file without its P
// line, it does not, and GMP would divide by zero or libgd get no picture.
static bool key_tester_has_database()
{
    return Spdb.pImage && Spdb.lColours >= 1 && db_keys_held() && mpz_sgn(Spdb.mKeys) > 0;
}

static int key_tester_refuse()
{
    if (!Spdb.pImage || Spdb.lColours < 1)
        return print_now("No database is open\n");
    const int iCount = gmp_printf("The open database holds no keys: P=%Zd\n", Spdb.mKeys);
    std::fflush(stdout);
    return iCount;
}

int btnToolsCallback(Ihandle*)
{
    dialog_testimage(Spdb.lWidth, Spdb.lHeight);
    return IUP_DEFAULT;
}

int dialog_testimage(int width, int height)
{
    Ihandle* canvas = IupCanvas("cdImgPreview");
    if (!canvas)
        return print_now("IupCanvas() failed");
    std::string size = "EXPAND=NO, SIZE=" + std::to_string(width) + "x" + std::to_string(height);
    IupSetAttributes(canvas, size.c_str());
    IupSetCallback(canvas, "ACTION", cdImagePreviewRedraw);
    IupSetHandle("cdImgPreview", canvas);

    Ihandle* text = IupText("txtPermKey");
    if (!text)
        return print_now("IupText() failed");
    IupSetAttributes(text, "EXPAND=HORIZONTAL, SIZE=400x100, MULTILINE=YES");
    IupSetHandle("txtPermKey", text);

    Ihandle* random = IupButton("Random Key", "btnRandom");
    if (!random)
        return print_now("IupButton() failed");
    IupSetCallback(random, "ACTION", btnRandomCallback);
    Ihandle* update = IupButton("Update Preview", "btnUpdate");
    if (!update)
        return print_now("IupButton() failed");
    IupSetCallback(update, "ACTION", btnUpdateCallback);

    Ihandle* box = IupSetAttributes(IupVbox(IupSetAttributes(IupHbox(canvas, nullptr), "ALIGNMENT=ATOP"),
                                            IupSetAttributes(IupHbox(text, nullptr), "ALIGNMENT=ATOP"),
                                            IupSetAttributes(IupHbox(random, update, nullptr), "ALIGNMENT=ATOP"),
                                            nullptr),
                                    "MARGIN=5x5, GAP=10, ALIGNMENT=ALEFT");
    Ihandle* dialog = IupDialog(box);
    // The drawing canvas needs the canvas element's native window.
    IupMap(dialog);
    cd = cdCreateCanvas(cdContextIup(), canvas);

    IupSetAttribute(dialog, "TITLE", "Key Tester");
    IupSetAttributes(dialog, "RESIZE=YES, MINSIZE=450x300");
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    return 0;
}

// The key text box of the newest Key Tester, or null when there is none, or
// when there is no database to show keys of (after saying so).
static Ihandle* key_tester_box()
{
    Ihandle* text = IupGetHandle("txtPermKey");
    if (text && !key_tester_has_database()) {
        key_tester_refuse();
        return nullptr;
    }
    return text;
}

// "%Zd" skips white space and line ends and leaves the integer as it was when
// the text does not start with a number.
static void key_tester_read(mpz_t number, Ihandle* text)
{
    if (const char* value = IupGetAttribute(text, "VALUE"))
        gmp_sscanf(value, "%Zd", number);
}

int btnRandomCallback(Ihandle*)
{
    Ihandle* text = key_tester_box();
    if (!text)
        return IUP_DEFAULT;

    mpz_t mKey, mSeed;
    mpz_init(mKey);
    mpz_init(mSeed);
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    key_tester_read(mSeed, text);
    gmp_randseed(state, mSeed);
    mpz_urandomm(mKey, state, Spdb.mKeys);

    char* digits = mpz_get_str(nullptr, 10, mKey);
    IupSetAttribute(IupGetHandle("txtPermKey"), "VALUE", digits);
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(digits, std::strlen(digits) + 1);

    gmp_randclear(state);
    image_from_perm(mKey);
    mpz_clear(mKey);
    mpz_clear(mSeed);
    cdImagePreviewRedraw(nullptr, 0.0f, 0.0f);
    return IUP_DEFAULT;
}

int btnUpdateCallback(Ihandle*)
{
    Ihandle* text = key_tester_box();
    if (!text)
        return IUP_DEFAULT;

    mpz_t mKey;
    mpz_init(mKey);
    key_tester_read(mKey, text);
    image_from_perm(mKey);
    mpz_clear(mKey);
    cdImagePreviewRedraw(nullptr, 0.0f, 0.0f);
    return IUP_DEFAULT;
}

int image_from_perm(const mpz_t key)
{
    if (!Spdb.pImage || Spdb.lColours < 1)
        return 0;
    for (int y = 0; y < Spdb.lHeight; y++)
        for (int x = 0; x < Spdb.lWidth; x++) {
            int iDigit = 0;
            pixel_from_perm(&iDigit, y * Spdb.lWidth + x, Spdb.lColours, key);
            gdImageSetPixel(Spdb.pImage, x, y, iDigit);
        }
    return 0;
}

int cdImagePreviewRedraw(Ihandle*, float, float)
{
    print_now("redraw\n");
    cdCanvasActivate(cd);
    cdCanvasClear(cd);
    if (key_tester_has_database())
        for (int y = 0; y < Spdb.lHeight; y++)
            for (int x = 0; x < Spdb.lWidth; x++) {
                int i = gdImageGetPixel(Spdb.pImage, x, y);
                int yCanvas = cdCanvasInvertYAxis(cd, y);
                cdCanvasPixel(cd, x, yCanvas, aiColPal[i]);
            }
    cdCanvasDeactivate(cd);
    cdCanvasFlush(cd);
    return 0;
}
