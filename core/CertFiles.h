#pragma once
// The certificate files kept below the configuration folder: the pinned hub
// certificates in "vnxcerts" and files named through the local control
// channel. Names reach here from hub serial numbers and from control
// commands, so only plain names are accepted: one or two components joined by
// "/", each made of letters, digits, ".", "_" and "-" and not starting with
// "." ("vnxcerts/A1B2C3.pem", "client.pem"). Nothing can climb out of the
// folder or name an absolute path.

#include <wx/string.h>

#include <cstddef>

// The sub-folder of the configuration folder that holds the pinned hub
// certificates, one "<serial>.pem" per hub.
inline constexpr char kHubCertFolder[] = "vnxcerts";
// The client certificate made on first use, in the configuration folder,
// when "/General/SSLClientCert" names none.
inline constexpr char kClientCertFileName[] = "vnx_client_cert.pem";

// The longest contents a certificate file is written with, in characters: a
// PEM certificate is a few thousand, with its text form beside it (a 16384-bit
// key included) some twelve thousand.
constexpr std::size_t kMaxCertFileLength = 65536;

bool isPlainCertName(const wxString& name);

// The names of the "*.pem" files (not folders) in the sub-folder `folder` of
// `configFolder`, each followed by "\n", in directory order; an empty text
// when there is none or no such folder.
wxString listCertFiles(const wxString& configFolder, const wxString& folder);

// Writes `contents` (at most kMaxCertFileLength characters, else nothing is
// written) as UTF-8 to `configFolder`/`name`: through a new 0600
// file in the same folder that then replaces the target, so a reader never
// sees half a certificate. A target that exists and is not a regular file (a
// symbolic link, a folder) is refused, never followed. A sub-folder in `name`
// must exist already.
bool addCertFile(const wxString& configFolder, const wxString& name, const wxString& contents);

// Removes `configFolder`/`name` (a symbolic link itself, never its target).
bool removeCertFile(const wxString& configFolder, const wxString& name);
