#include "app/GUIApplication.h"

#include <cstdlib>

GUIApplication::GUIApplication() {
    Bind(wxEVT_QUERY_END_SESSION, &GUIApplication::handleQueryEndSession);
}

void GUIApplication::handleQueryEndSession(wxCloseEvent&) {
    std::exit(0);
}
