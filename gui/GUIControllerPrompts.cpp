// Local names for hubs, groups and devices, asked in modal prompts.

#include "gui/GUIController.h"

void GUIController::handleRenameServerMenuitemClick(wxCommandEvent&) {}

void GUIController::handleRenameGroupMenuitemClick(wxCommandEvent&) {}

void GUIController::handleDeviceNicknameMenuitemClick(wxCommandEvent&) {}
