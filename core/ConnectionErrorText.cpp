/*
 * Turns a closed connection's two reason codes into one short text. Any server code other than
 * None decides alone, and only when it is None does the client code choose.
 */
#include "core/ConnectionErrorText.h"

#include "core/records/RecordStates.h"

wxString connectionErrorText(int serverError, int clientError, bool showConnectFailure) {
    switch (static_cast<ServerError>(serverError)) {
        case ServerError::None:
            break;
        case ServerError::UnregisteredClientId:
            return "Unregistered Client Id";
        case ServerError::InvalidClientCertificate:
            return "Invalid Client Cert";
        case ServerError::TooManyClients:
            return "Too many Clients";
        // Any unlisted nonzero server code lands here, so an unknown refusal still gets a text.
        default:
            return "May need new Client";
    }
    switch (static_cast<ClientError>(clientError)) {
        case ClientError::None:
            return showConnectFailure ? wxString("Unable to connect") : wxString();
        case ClientError::DuplicateConnection:
            return "Duplicate connection";
        case ClientError::IncompatibleHub:
            return "Incompatible Hub";
        case ClientError::HiddenHub:
            return "Hidden Hub";
        case ClientError::HubCertificateRefused:
        // HubCertificateRefused and any unlisted client code share this text, so only a client
        // code of None can give empty text.
        default:
            return "Invalid Hub Cert";
    }
}
