#pragma once
// Request to end the client; `confirm` = ask the user first when devices are
// in use.

#include <wx/object.h>

class AppExitRequestPayload : public wxObject {
public:
    AppExitRequestPayload() = default;
    explicit AppExitRequestPayload(bool confirm) : confirm(confirm) {}

    bool confirm = false;
};
