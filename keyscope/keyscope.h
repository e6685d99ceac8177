// keyscope's handlers, dialog builders and process-wide state, shared by its
// few source files (main window, database, create form, Key Tester, import).
#pragma once

#include "iupgtk.h"

#include <gd.h>
#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <string>

// The open database.
struct PermDatabase {
    int32_t lId;
    int32_t lColours;
    int32_t lWidth;
    int32_t lHeight;
    int32_t lCells;
    mpz_t mKeys;
    gdImagePtr pImage;
};
extern PermDatabase Spdb;
extern std::FILE* pFperm;
// Display colour of each palette index, as cdEncodeColor gives it.
extern int aiColPal[256];
// Drawing canvas of the newest Key Tester.
extern cdCanvas* cd;

// Prints one message or diagnostic on standard output with printf's rules
// and flushes it there at once: a message without a line end shows at a
// terminal, and none is lost if the process dies. Returns the characters
// printed, as printf does.
int print_now(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Main window. dialog_main builds it (not shown) into *pDialog and returns
// IUP_DEFAULT, or prints why an element could not be made and returns the
// length of that message.
int keyscope_main(int argc, char** argv);
int dialog_main(Ihandle** pDialog);

// Database file and open-database state.
int db_create(const char* name, int width, int height, int colours);
int btnOpenCallback(Ihandle* button);
int image_init(gdImagePtr* picture);
// Whether Spdb.mKeys holds a value (a create or open got as far as P).
bool db_keys_held();
// Asks for one existing file in a modal file dialog; false when cancelled.
bool choose_existing_file(std::string& path, const char* filter, const char* title);

// Create Database form.
int btnCreateCallback(Ihandle* button);
int dialog_create();
int btnCreateDbCallback(Ihandle* button);

// Key Tester.
int btnToolsCallback(Ihandle* button);
int dialog_testimage(int width, int height);
int btnRandomCallback(Ihandle* button);
int btnUpdateCallback(Ihandle* button);
int image_from_perm(const mpz_t key);
int cdImagePreviewRedraw(Ihandle* canvas, float x, float y);

// Photo import.
int btnImportCallback(Ihandle* button);
// The scale factor and the scaled size that fit a sx x sy photograph to the
// database's width (a photograph narrower than tall) or height (any other),
// all sides 1 or more: the x87 unit's sizes at its 64-bit significand, where
// the quotient is rounded twice and the product is truncated unrounded.
void import_scale(double* dScale, int* iW, int* iH, int sx, int sy, int width, int height);
int yiq(int red, int green, int blue);
int gdImageGreyScale(gdImagePtr picture);
