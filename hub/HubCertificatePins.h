#pragma once
// One pinned certificate per hub, trusted on first use: "vnxcerts/<serial>.pem"
// in the configuration folder. The serial comes from the hub, so only a plain
// name may ever become a file name there.

#include <openssl/x509.h>
#include <wx/string.h>

#include <string>

#include "core/HubLineSource.h"
#include "core/Result.h"

class Application;

class HubCertificatePins {
public:
    explicit HubCertificatePins(Application* application) : application(application) {}

    // Success when certificate is the hub's pinned one or has just been
    // pinned (with "/General/AutoRegisterHubCert" on); otherwise why it is
    // refused. The lines it logs are lines of the hub `from`, news the
    // first time and repeats after (a hub makes them at each of its logins).
    Status check(const wxString& serial, X509* certificate, const HubLineSource& from = {});

    // Letters, digits, ".", "_" and "-", not starting with ".", 1 to 36
    // characters: a name that stays inside its folder.
    static bool isPlainSerial(const wxString& serial);
    // A failure, with the log line of the refusal, when the serial cannot
    // name a pin.
    static Status checkSerial(const wxString& serial);
    // The pin of a serial relative to the configuration folder,
    // "vnxcerts/<serial>.pem", letter case as given; empty when the serial is
    // not a plain name. Whoever manages pins by hand names them this way, so
    // they act on the very file a connection reads.
    static wxString pinName(const wxString& serial);
    // Whether the text holds a certificate that a connection can read from a
    // pin file (a PEM certificate).
    static bool isReadablePin(const std::string& pem);
    // SHA-256 of the certificate's DER form, as colon-separated hex pairs.
    static wxString fingerprint(X509* certificate);

private:
    Application* application;
};
