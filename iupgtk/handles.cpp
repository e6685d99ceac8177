#include "iupgtk_internal.h"

namespace {

std::map<std::string, Ihandle*> names;

}  // namespace

Ihandle* IupSetHandle(const char* name, Ihandle* element)
{
    if (!name)
        return nullptr;
    auto found = names.find(name);
    Ihandle* previous = found == names.end() ? nullptr : found->second;
    if (!element) {
        if (found != names.end())
            names.erase(found);
        return previous;
    }
    names[name] = element;
    element->handle_name = name;
    element->has_handle_name = true;
    return previous;
}

Ihandle* IupGetHandle(const char* name)
{
    if (!name)
        return nullptr;
    auto found = names.find(name);
    return found == names.end() ? nullptr : found->second;
}

void iupForgetNames(Ihandle* element)
{
    // The name it registered last goes even when a newer element holds it now.
    if (element->has_handle_name)
        names.erase(element->handle_name);
    // Older names that still point here go too, so that no name is left
    // pointing at a freed element.
    std::erase_if(names, [element](const auto& entry) { return entry.second == element; });
}

void iupClearNames()
{
    names.clear();
}
