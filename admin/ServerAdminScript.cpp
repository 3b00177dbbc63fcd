// The script engine of an administration run and the function table that
// the hubs' packages call.

#include "admin/ServerAdminController.h"

#include "admin/script/Engine.h"

bool ServerAdminController::scriptDialogSetup() {
    return false;
}
