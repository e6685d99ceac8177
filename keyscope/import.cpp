#include "keyscope.h"

int btnImportCallback(Ihandle*) { return IUP_DEFAULT; }
int yiq(int, int, int) { return 0; }
int gdImageGreyScale(gdImagePtr) { return 0; }
