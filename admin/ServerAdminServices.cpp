// What the administration script gets from the client besides the dialog
// and the hub: message boxes, prompts, popup menus, files and the log.

#include "admin/ServerAdminController.h"
