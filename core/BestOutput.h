#pragma once
// The toolkit's message output for every variant: texts meant for the user
// of the command line (the parser's errors, replies, start failures) go to
// standard output in UTF-8, never to a window.

#include <wx/msgout.h>
#include <wx/string.h>

class BestOutput : public wxMessageOutput {
public:
    // Writes the text and one line break unless it already ends with one. A
    // text that cannot be converted is written as an empty one.
    void Output(const wxString& text) override;
};
