#include "core/ConnectionErrorText.h"

wxString connectionErrorText(int serverError, int clientError, bool showConnectFailure) {
    switch (serverError) {
        case 0:
            break;
        case 1:
            return "Unregistered Client Id";
        case 2:
            return "Invalid Client Cert";
        case 3:
            return "Too many Clients";
        default:
            return "May need new Client";
    }
    switch (clientError) {
        case 0:
            return showConnectFailure ? wxString("Unable to connect") : wxString();
        case 2:
            return "Duplicate connection";
        case 3:
            return "Incompatible Hub";
        case 4:
            return "Hidden Hub";
        default:
            return "Invalid Hub Cert";
    }
}
