#include "core/Controller.h"

Controller::Controller(const wxString& logTarget, Application* application, bool adminMode)
    : logTarget(logTarget.wc_str()), application(application), adminMode(adminMode) {}

Controller::~Controller() = default;
