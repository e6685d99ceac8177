/*
 * Drives the Create Database form through the toolkit's test hooks and checks its layout, how its
 * texts become numbers, and which fields a press reads. A test opens a form, fills its fields by
 * position and presses its button. The button's callback finds the fields by global handle names
 * instead, so the tests with two open forms can tell the two ways apart. Results are read from the
 * printed text, the files in the scratch folder and the global Spdb.
 */
#include "support.h"

#include <string>

using support::keys_held;
using support::output_of;

namespace {

// Listed in row order, so that index i is both the handle name and the row position of a field.
const char* const kNames[4] = {"txtName", "txtWidth", "txtHeight", "txtColours"};

class CreateForm : public support::InScratch {
protected:
    // Opens a form as the main window's "Create" does; returns its dialog.
    Ihandle* open_form()
    {
        EXPECT_EQ(btnCreateCallback(nullptr), IUP_DEFAULT);
        iupTestFlushEvents();
        // The dialog is reached through the global name, which belongs to the newest form, so a
        // second call returns the second form even while the first is still open.
        Ihandle* field = IupGetHandle("txtName");
        return field ? IupGetDialog(field) : nullptr;
    }

    // Child 0 of the dialog is the outer box. Its rows 0 to 3 hold a label at 0 and a text field
    // at 1, while row 4 is the button itself, with no box around it.
    static Ihandle* row(Ihandle* form, int position) { return iupTestChild(iupTestChild(form, 0), position); }
    static Ihandle* field(Ihandle* form, int position) { return iupTestChild(row(form, position), 1); }
    static Ihandle* create_button(Ihandle* form) { return row(form, 4); }

    static void fill(Ihandle* form, const char* name, const char* width, const char* height, const char* colours)
    {
        // Sets the fields of the given form directly rather than by handle name, so two open forms
        // can hold different values.
        const char* values[4] = {name, width, height, colours};
        for (int i = 0; i < 4; i++)
            IupSetAttribute(field(form, i), "VALUE", values[i]);
    }

    // Presses the form's "Create"; returns what it printed.
    static std::string press_create(Ihandle* form)
    {
        // The form is gone after the press, so the button is looked up before it. Events are
        // flushed inside the capture, so text printed by late events is returned too.
        Ihandle* button = create_button(form);
        return output_of([&] {
            EXPECT_EQ(iupTestPress(button), IUP_DEFAULT);
            iupTestFlushEvents();
        });
    }

    // True when none of the four names leads to an element any more, which the tests take as the
    // sign that a form was destroyed.
    static bool names_gone()
    {
        for (const char* name : kNames)
            if (IupGetHandle(name))
                return false;
        return true;
    }
};

TEST_F(CreateForm, Layout)
{
    Ihandle* form = open_form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(iupTestIsVisible(form));
    EXPECT_STREQ(IupGetAttribute(form, "TITLE"), "Create Datbase");
    EXPECT_STREQ(IupGetAttribute(form, "RESIZE"), "YES");
    EXPECT_EQ(IupGetAttribute(form, "MINSIZE"), nullptr);
    Ihandle* box = iupTestChild(form, 0);
    EXPECT_STREQ(iupTestKind(box), "vbox");
    EXPECT_STREQ(IupGetAttribute(box, "MARGIN"), "5x5");
    EXPECT_STREQ(IupGetAttribute(box, "GAP"), "10");
    EXPECT_STREQ(IupGetAttribute(box, "ALIGNMENT"), "ALEFT");
    ASSERT_EQ(iupTestChildCount(box), 5);
    const char* labels[4] = {"Name:", "Width:", "Height:", "Colours:"};
    for (int i = 0; i < 4; i++) {
        ASSERT_STREQ(iupTestKind(row(form, i)), "hbox");
        EXPECT_STREQ(IupGetAttribute(row(form, i), "ALIGNMENT"), "ATOP");
        ASSERT_EQ(iupTestChildCount(row(form, i)), 2);
        Ihandle* label = iupTestChild(row(form, i), 0);
        EXPECT_STREQ(iupTestKind(label), "label");
        EXPECT_STREQ(IupGetAttribute(label, "TITLE"), labels[i]);
        EXPECT_STREQ(iupTestKind(field(form, i)), "text");
        EXPECT_EQ(IupGetHandle(kNames[i]), field(form, i)) << kNames[i];
        EXPECT_STREQ(IupGetAttribute(field(form, i), "EXPAND"), "NO");
        EXPECT_STREQ(IupGetAttribute(field(form, i), "SIZE"), "100px");
        EXPECT_STREQ(IupGetAttribute(field(form, i), "MULTILINE"), "NO");
    }
    EXPECT_STREQ(iupTestKind(create_button(form)), "button");
    EXPECT_STREQ(IupGetAttribute(create_button(form), "TITLE"), "Create");
    IupDestroy(form);
}

TEST_F(CreateForm, CreateMakesTheDatabaseAndDestroysTheForm)
{
    Ihandle* form = open_form();
    fill(form, "demo", "3", "2", "3");
    EXPECT_EQ(press_create(form), "i=00 (0,0,0)\ni=01 (85,85,85)\ni=2 (255,255,255)\n");
    // P counts the possible pictures, C to the power W*H, here 3^6 = 729.
    EXPECT_EQ(scratch.read("demo_3_2_3.perm"), "ID=1\n W=3\n H=2\n C=3\n P=729\n");
    EXPECT_EQ(keys_held(), "729");
    EXPECT_TRUE(names_gone()) << "the form is destroyed";
}

TEST_F(CreateForm, FormIsDestroyedWhenTheFileCannotBeWritten)
{
    Ihandle* form = open_form();
    fill(form, "missing/demo", "3", "2", "3");
    EXPECT_EQ(press_create(form), "fopen () failed");
    EXPECT_TRUE(names_gone());
    EXPECT_EQ(Spdb.pImage, nullptr);
}

TEST_F(CreateForm, NumberRule)
{
    struct Case { const char* text; int width; };
    // Leading blanks and a sign are accepted, and reading stops at the first character that does
    // not fit: "12abc" gives 12 and "0x10" gives 0. The words yes, on and true count as 1 in the
    // letter cases tried here, and other text gives 0.
    for (Case c : {Case{"  12", 12}, Case{"12abc", 12}, Case{"-3", -3}, Case{"+7", 7}, Case{"0x10", 0},
                   Case{"yes", 1}, Case{"On", 1}, Case{"TRUE", 1}, Case{"abc", 0}, Case{"", 0}}) {
        Ihandle* form = open_form();
        fill(form, "n", c.text, "2", "2");
        press_create(form);
        // Widths such as -3 and 0 are refused as a database, yet they stay in the record, so the
        // parsed number can be checked for them too.
        EXPECT_EQ(Spdb.lWidth, c.width) << "[" << c.text << "]";
        EXPECT_EQ(Spdb.lHeight, 2);
        EXPECT_EQ(Spdb.lColours, 2);
        if (c.width >= 1) {
            EXPECT_TRUE(file_exists("n_" + std::to_string(c.width) + "_2_2.perm")) << c.text;
        }
    }
}

TEST_F(CreateForm, EmptyFieldsAreRefused)
{
    Ihandle* form = open_form();
    EXPECT_EQ(press_create(form), "Database size out of range: W=0 H=0 C=0 "
                                  "(W and H at least 1, W*H below 2147483648, C from 1 to 256)\n");
    EXPECT_TRUE(names_gone());
    EXPECT_EQ(Spdb.pImage, nullptr);
}

// The four handle names belong to the form opened last; destroying any form
// removes them all.
TEST_F(CreateForm, TwoFormsShareTheHandleNames)
{
    Ihandle* older = open_form();
    Ihandle* newer = open_form();
    ASSERT_NE(older, newer);
    fill(older, "older", "3", "2", "3");
    fill(newer, "newer", "4", "3", "2");

    // The press comes from the older form, but the names lead to the newer one's fields, so the
    // newer values go into the file.
    press_create(older);
    EXPECT_TRUE(file_exists("newer_4_3_2.perm"));
    EXPECT_FALSE(file_exists("older_3_2_3.perm"));
    EXPECT_TRUE(names_gone());
    EXPECT_TRUE(iupTestIsVisible(newer));

    // The first press took the names away with it, so this form's own texts are no longer found
    // although they are still filled in.
    EXPECT_EQ(press_create(newer), "No database name given\n");
    EXPECT_EQ(Spdb.pImage, nullptr) << "no database is held after a call without fields";
}

TEST_F(CreateForm, HiddenNewerFormStillLendsItsFields)
{
    Ihandle* older = open_form();
    Ihandle* newer = open_form();
    fill(older, "older", "3", "2", "3");
    fill(newer, "hidden", "2", "2", "2");
    IupHide(newer);
    press_create(older);
    EXPECT_TRUE(file_exists("hidden_2_2_2.perm"));
    EXPECT_FALSE(iupTestIsVisible(newer));
    // The press destroyed the form it came from, not this one, so the test has to remove it.
    IupDestroy(newer);
}

}  // namespace
