#include "core/Application.h"

namespace {
std::atomic<Application*> theApplication{nullptr};
}

Application* getApplication() {
    return theApplication.load();
}

void setApplication(Application* app) {
    theApplication.store(app);
}
