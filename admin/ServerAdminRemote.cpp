// Requests of the administration script to its hub, the hub's answers and
// the change of the administrator password.

#include "admin/ServerAdminController.h"
