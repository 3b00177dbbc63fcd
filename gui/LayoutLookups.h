#pragma once
// What a window's code finds in the built-in layout by name, declared once
// beside that code: each control with the class the code uses it as and the
// style bits the code relies on, the size the code gives the window, its
// default button, and the menu items the code binds. The code looks its
// controls up through these declarations, and the layout's test walks the
// same tables in every language, so a name changed in the code changes what
// the test checks.
//
// Main thread only (toolkit windows and menus).

#include <wx/gdicmn.h>
#include <wx/object.h>
#include <wx/string.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include <vector>

// A control the code finds by its layout name and uses as a `Control`.
template <class Control>
struct LayoutControl {
    const char* name;
    long style = 0;  // the style bits the code relies on

    int id() const { return wxXmlResource::GetXRCID(name); }
    // The control in `window`; null when it is missing or of another class.
    Control* in(const wxWindow& window) const {
        return wxDynamicCast(window.FindWindow(id()), Control);
    }
};

// One row of a window's table.
struct ControlLookup {
    wxString name;
    wxClassInfo* type;
    long style;
};

template <class Control>
ControlLookup lookupOf(const LayoutControl<Control>& control) {
    return {control.name, wxCLASSINFO(Control), control.style};
}

// A menu item the code binds (or removes) by its layout name.
struct LayoutMenuItem {
    const char* name;
    const char* labelKey;               // the language key of its label
    const char* accelerator = nullptr;  // as the label shows it ("Ctrl+P")
    bool checkable = false;

    int id() const { return wxXmlResource::GetXRCID(name); }
};

// A menu of the layout: its items in order, separators left out.
struct MenuLookup {
    const char* name;
    std::vector<LayoutMenuItem> items;
};

// A frame or dialog of the layout as its code uses it.
struct WindowLookup {
    const char* name;
    bool frame;
    // What the code sets: a frame's client size, a dialog's size;
    // wxDefaultSize when the window keeps the layout's size.
    wxSize size;
    const char* defaultButton;  // null: none
    std::vector<ControlLookup> controls;
    // Whether the code grows `size` to what the controls need.
    bool grownToFit = false;
};
