#include "keyscope.h"

int btnCreateCallback(Ihandle*) { return IUP_DEFAULT; }
int dialog_create() { return IUP_DEFAULT; }
int btnCreateDbCallback(Ihandle*) { return IUP_DEFAULT; }
