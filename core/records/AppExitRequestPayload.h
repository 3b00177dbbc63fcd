#pragma once
// A request to end the client; confirm asks the user first while devices are
// in use.

#include <wx/object.h>

class AppExitRequestPayload : public wxObject {
public:
    bool confirm = false;
};
