/*
 * Builds the form that asks for a new database's name, size and colour count, and hands the
 * entries to db_create. The form's builder and its button callback share no variables: the fields
 * are registered under global IUP handle names, and the callback looks them up by those names.
 */
#include "keyscope.h"

int btnCreateCallback(Ihandle*)
{
    // The result is dropped: on failure it is the length of a printed message, not an IUP return
    // code.
    dialog_create();
    return IUP_DEFAULT;
}

int dialog_create()
{
    const char* const asFields[4] = {"txtName", "txtWidth", "txtHeight", "txtColours"};
    const char* const asLabels[4] = {"Name:", "Width:", "Height:", "Colours:"};
    Ihandle* apFields[4];
    for (int i = 0; i < 4; i++) {
        apFields[i] = IupText(asFields[i]);
        if (!apFields[i])
            return print_now("IupText() failed");
        IupSetAttributes(apFields[i], "EXPAND=NO, SIZE=100px, MULTILINE=NO");
        IupSetHandle(asFields[i], apFields[i]);
    }
    Ihandle* button = IupButton("Create", "btnCreate");
    if (!button)
        return print_now("IupButton() failed");
    IupSetCallback(button, "ACTION", btnCreateDbCallback);

    Ihandle* apRows[4];
    for (int i = 0; i < 4; i++)
        apRows[i] = IupSetAttributes(IupHbox(IupLabel(asLabels[i]), apFields[i], nullptr), "ALIGNMENT=ATOP");
    Ihandle* box = IupSetAttributes(IupVbox(apRows[0], apRows[1], apRows[2], apRows[3], button, nullptr),
                                    "MARGIN=5x5, GAP=10, ALIGNMENT=ALEFT");
    Ihandle* dialog = IupDialog(box);
    IupSetAttribute(dialog, "TITLE", "Create Datbase");
    IupSetAttributes(dialog, "RESIZE=YES");
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    return IUP_DEFAULT;
}

int btnCreateDbCallback(Ihandle* button)
{
    const char* name = nullptr;
    // These zeros stay if a handle is missing, and IupGetInt also gives 0 for empty text;
    // db_create refuses a 0 as out of range.
    int iWidth = 0, iHeight = 0, iColours = 0;
    if (Ihandle* field = IupGetHandle("txtName"))
        name = IupGetAttribute(field, "VALUE");
    if (Ihandle* field = IupGetHandle("txtWidth"))
        iWidth = IupGetInt(field, "VALUE");
    if (Ihandle* field = IupGetHandle("txtHeight"))
        iHeight = IupGetInt(field, "VALUE");
    if (Ihandle* field = IupGetHandle("txtColours"))
        iColours = IupGetInt(field, "VALUE");
    // Must precede IupDestroy, since name points to text IUP holds for the field. The dialog
    // closes even when db_create refuses the values.
    db_create(name, iWidth, iHeight, iColours);
    IupDestroy(IupGetDialog(button));
    return IUP_DEFAULT;
}
