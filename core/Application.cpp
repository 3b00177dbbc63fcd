/*
 * Holds the process's Application in an atomic pointer that any thread can read, and stops and
 * drops the controller before the application goes.
 */
#include "core/Application.h"

#include "core/Controller.h"

namespace {
std::atomic<Application*> theApplication{nullptr};
}

Application::Application() = default;
Application::~Application() = default;

void Application::releaseController() {
    if (!controller)
        return;
    controller->stop();
    controller.reset();
}

Application* getApplication() {
    return theApplication.load();
}

void setApplication(Application* app) {
    theApplication.store(app);
}
