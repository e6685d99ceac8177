// Photo import: a PNG or JPEG photograph becomes a W x H greyscale palette PNG
// of at most C colours, written next to it under its own name plus ".png".
#include "keyscope.h"

#include "whole_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The process ends the way keyscope's other fatal failures do: the message,
// then its length as exit status. exit() flushes every stream, so the lines
// of a database created in this run still reach its file.
[[noreturn]] void end_with(const char* message)
{
    std::exit(print_now("%s", message));
}

gdImagePtr true_colour_picture(int width, int height)
{
    // libgd refuses a side of 0, which the scale gives a square photograph
    // of side 3 when H is 1.
    gdImagePtr picture = gdImageCreateTrueColor(width, height);
    if (!picture)
        end_with("gdImageCreate () failed");
    return picture;
}

// IUP_DEFAULT, or the length of the message printed when the picture did
// not reach the file whole; an old file of the name then stays as it was.
int write_png(gdImagePtr picture, const std::string& name)
{
    WholeFile out;
    if (!whole_file_open(out, name.c_str(), "wb"))
        return IUP_DEFAULT;
    // A full disk shows only when the file is closed.
    gdImagePng(picture, out.stream);
    if (whole_file_commit(out, false) == whole_file_done)
        return IUP_DEFAULT;
    return print_now("fclose() failed");
}

bool record_fits_import()
{
    return Spdb.lWidth >= 1 && Spdb.lHeight >= 1 && Spdb.lColours >= 1 && Spdb.lColours <= 256;
}

} // namespace

int btnImportCallback(Ihandle*)
{
    if (!record_fits_import()) {
        print_now("Import needs an open database with W >= 1, H >= 1 and 1 <= C <= 256\n");
        return IUP_DEFAULT;
    }
    std::string path;
    if (!choose_existing_file(path, "*.png;*.jpg", "Select PNG File..."))
        return IUP_DEFAULT;
    print_now("file=[%s]\n", path.c_str());

    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return IUP_DEFAULT;
    gdImagePtr pSource = std::strstr(path.c_str(), ".jpg") ? gdImageCreateFromJpeg(in) : gdImageCreateFromPng(in);
    if (!pSource)
        end_with("gdImageCreateFromPng() failed");
    if (std::fclose(in) != 0)
        end_with("fclose() failed ()");

    const int iWidth = Spdb.lWidth;
    const int iHeight = Spdb.lHeight;
    const int iSX = gdImageSX(pSource);
    const int iSY = gdImageSY(pSource);
    double dScale;
    int iW, iH;
    import_scale(&dScale, &iW, &iH, iSX, iSY, iWidth, iHeight);
    print_now("SX=%d SY=%d dScale=%lf\n", iSX, iSY, dScale);
    print_now("iW=%d iH=%d\n", iW, iH);

    gdImagePtr pScaled = true_colour_picture(iW, iH);
    gdImageCopyResampled(pScaled, pSource, 0, 0, 0, 0, iW, iH, iSX, iSY);
    // Where the scaled picture is smaller, libgd's copy reads opaque black
    // outside it, which the band filter turns into grey 0.
    gdImagePtr pResult = true_colour_picture(iWidth, iHeight);
    gdImageCopyResampled(pResult, pScaled, 0, 0, 0, 0, iWidth, iHeight, iWidth, iHeight);
    gdImageGreyScale(pResult);
    // 50 only sets libgd's dither flag.
    gdImageTrueColorToPalette(pResult, 50, Spdb.lColours);

    const int iResult = write_png(pResult, path + ".png");
    gdImageDestroy(pSource);
    gdImageDestroy(pScaled);
    gdImageDestroy(pResult);
    return iResult;
}

int yiq(int red, int green, int blue)
{
    // The weights are the doubles nearest 0.299, 0.587 and 0.114, each a whole
    // multiple of 2^-56. Taken as integer significands the weighted sum is
    // exact and both truncations are floors of it; double arithmetic would
    // round the products first and give 11 instead of 10 for (0, 10, 45).
    constexpr uint64_t m299 = static_cast<uint64_t>(0.299 * 0x1p54);
    constexpr uint64_t m587 = static_cast<uint64_t>(0.587 * 0x1p53);
    constexpr uint64_t m114 = static_cast<uint64_t>(0.114 * 0x1p56);
    static_assert(m299 == 0.299 * 0x1p54 && m587 == 0.587 * 0x1p53 && m114 == 0.114 * 0x1p56);
    const uint64_t t = static_cast<uint64_t>(red) * m299 >> 54;
    const uint64_t sum = (t << 56) + 8 * static_cast<uint64_t>(green) * m587 + static_cast<uint64_t>(blue) * m114;
    return static_cast<int>(sum >> 56);
}

int gdImageGreyScale(gdImagePtr picture)
{
    const int iColours = Spdb.lColours;
    const int iStep = 256 / iColours;
    int aiBand[256];
    for (int k = 0; k < iColours; k++)
        aiBand[k] = gdImageColorAllocate(picture, k * iStep, k * iStep, k * iStep);
    for (int iY = 0; iY < gdImageSY(picture); iY++) {
        for (int iX = 0; iX < gdImageSX(picture); iX++) {
            const int iPixel = gdImageGetPixel(picture, iX, iY);
            const int iLuma = yiq(gdTrueColorGetRed(iPixel), gdTrueColorGetGreen(iPixel), gdTrueColorGetBlue(iPixel));
            gdImageSetPixel(picture, iX, iY, aiBand[std::min(iLuma / iStep, iColours - 1)]);
        }
    }
    return 0;
}
