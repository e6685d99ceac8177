#include "keyscope.h"

cdCanvas* cd = nullptr;

int btnToolsCallback(Ihandle*) { return IUP_DEFAULT; }
int dialog_testimage(int, int) { return 0; }
int btnRandomCallback(Ihandle*) { return IUP_DEFAULT; }
int btnUpdateCallback(Ihandle*) { return IUP_DEFAULT; }
int image_from_perm(const mpz_t) { return 0; }
int cdImagePreviewRedraw(Ihandle*, float, float) { return 0; }
