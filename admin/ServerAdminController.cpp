// The administration run: password, package, layout, control wiring and
// teardown.

#include "admin/ServerAdminController.h"

#include "admin/script/Engine.h"

ServerAdminController* ServerAdminController::activeRun = nullptr;

ServerAdminController::ServerAdminController(wxWindow* parent, const unsigned char* package,
                                             int packageSize, uint32_t connectionId,
                                             const wxString& hubName)
    : parent(parent) {}

ServerAdminController::~ServerAdminController() = default;
