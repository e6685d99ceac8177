#include "keyscope.h"

PermDatabase Spdb;
std::FILE* pFperm = nullptr;
int aiColPal[256];

int db_create(const char*, int, int, int) { return IUP_DEFAULT; }
int btnOpenCallback(Ihandle*) { return IUP_DEFAULT; }
int image_init(gdImagePtr*) { return 0; }
