/*
 * Asks for one existing file through GTK's file chooser and leaves the outcome on the element as
 * the attributes STATUS and VALUE. The element never has a widget of its own: a chooser is built
 * for the popup from the stored attributes and destroyed afterwards. Queued answers take
 * precedence, one per popup in the order they were added, and then no window opens. Both ways end
 * in record_answer.
 */
#include "iupgtk_internal.h"
#include "iupgtk_test.h"

#include <deque>
#include <optional>

namespace {

// Answers queued by tests; an empty one stands for a cancel.
std::deque<std::optional<std::string>> answers;

GtkWidget* map_filedlg(Ihandle*)
{
    return nullptr;
}

bool set_filedlg(Ihandle*, const std::string&, const char*)
{
    return false;
}

void record_answer(Ihandle* dialog, const std::optional<std::string>& path)
{
    if (path) {
        dialog->attributes["STATUS"] = "0";
        dialog->attributes["VALUE"] = *path;
    } else {
        dialog->attributes["STATUS"] = "-1";
        // Erased so that the path from an earlier popup is not taken for the result of a cancelled
        // one.
        dialog->attributes.erase("VALUE");
    }
}

// "*.png;*.jpg": one filter that shows files matching any of the patterns.
void add_filter(GtkFileChooser* chooser, const char* patterns)
{
    if (!patterns || !*patterns)
        return;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, patterns);
    std::string all(patterns);
    size_t start = 0;
    // For "*.png;*.jpg", 11 characters long, the pieces run from 0 to 5 and from 6 to 11; start
    // then becomes 12 and the loop ends. Empty pieces, as after a trailing semicolon, are skipped.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        std::string pattern = all.substr(start, end - start);
        if (!pattern.empty())
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        start = end + 1;
    }
    // The chooser takes over the new filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
}

// Elements are listed in the order they were created and the last match wins, so this is the most
// recently created visible dialog, or null when there is none.
GtkWindow* newest_visible_dialog()
{
    GtkWindow* found = nullptr;
    for (Ihandle* element : iupAllElements())
        if (element->kind == &dialog_kind && element->widget &&
            gtk_widget_get_visible(element->widget))
            found = GTK_WINDOW(element->widget);
    return found;
}

}  // namespace

const ElementKind filedlg_kind = {"filedlg", map_filedlg, set_filedlg, nullptr, nullptr, false};

Ihandle* IupFileDlg()
{
    return iupNewElement(&filedlg_kind);
}

int iupPopupFileDlg(Ihandle* dialog)
{
    if (!answers.empty()) {
        // Copied out first, because pop_front destroys the queued entry.
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        record_answer(dialog, answer);
        return IUP_NOERROR;
    }

    // Every file dialog keyscope shows asks for one existing file.
    const char* title = iupStoredAttribute(dialog, "TITLE");
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        title ? title : "", newest_visible_dialog(), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    add_filter(GTK_FILE_CHOOSER(chooser), iupStoredAttribute(dialog, "FILTER"));
    // Without a folder of its own GTK's chooser opens on its list of recent
    // files, which shows nothing of the files that keyscope writes beside it.
    gchar* here = g_get_current_dir();
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), here);
    g_free(here);

    std::optional<std::string> path;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // Even after Open the name can be null, for instance for a place with no local path; that
        // is recorded as a cancel.
        if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            path = chosen;
            g_free(chosen);
        }
    }
    gtk_widget_destroy(chooser);
    record_answer(dialog, path);
    return IUP_NOERROR;
}

void iupTestAnswerFileDlg(const char* path)
{
    answers.emplace_back(path ? path : "");
}

void iupTestCancelFileDlg()
{
    answers.emplace_back(std::nullopt);
}

// An answer left in the queue would be taken by the next popup.
void iupClearFileDlgAnswers()
{
    answers.clear();
}
