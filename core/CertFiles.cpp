/*
 * Checks certificate file names and reads, writes and removes those files below a configuration
 * folder. certPath turns a refused name or an empty folder into an empty path, which the write and
 * remove functions take as failure after logging. addCertFile writes a hidden temporary file
 * beside the target, syncs it and renames it over the target, so the target holds either the old
 * or the complete new contents.
 */
#include "core/CertFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/log.h>

#include <cerrno>
#include <string>

#include "core/FileOwnership.h"
#include "core/WriteAll.h"

namespace {

// Accepts only ASCII letters, digits, ".", "_" and "-". A leading dot refuses ".", ".." and hidden
// names such as the temporary files addCertFile makes.
bool isPlainComponent(const wxString& part) {
    if (part.empty() || part[0] == '.')
        return false;
    for (wxUniChar c : part) {
        const wxUint32 v = c.GetValue();
        const bool ok = (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z') ||
                        (v >= '0' && v <= '9') || v == '.' || v == '_' || v == '-';
        if (!ok)
            return false;
    }
    return true;
}

// The full path of a checked name, or an empty text (logged) when the name is
// refused or there is no configuration folder yet.
wxString certPath(const wxString& configFolder, const wxString& name) {
    if (configFolder.empty()) {
        wxLogError("Certificate files are not available before the configuration is loaded");
        return wxString();
    }
    if (!isPlainCertName(name)) {
        // The refused name is not repeated: it may hold anything, line breaks included.
        wxLogError(
            "A certificate file name was refused: only plain names below the "
            "configuration folder are accepted");
        return wxString();
    }
    return configFolder + "/" + name;
}

}  // namespace

bool isPlainCertName(const wxString& name) {
    // At most one "/" is allowed. "a/b/c" fails because the rest holds "/", "/a" fails on an empty
    // first part, and "a/" fails on an empty rest.
    const int slash = name.Find('/');
    if (slash == wxNOT_FOUND)
        return isPlainComponent(name);
    const wxString rest = name.Mid(slash + 1);
    return isPlainComponent(name.Left(slash)) && rest.Find('/') == wxNOT_FOUND &&
           isPlainComponent(rest);
}

wxString listCertFiles(const wxString& configFolder, const wxString& folder) {
    wxString result;
    if (configFolder.empty())
        return result;
    const wxString path = configFolder + "/" + folder;
    if (!wxDir::Exists(path))
        return result;
    wxDir dir(path);
    if (!dir.IsOpened())
        return result;
    wxString name;
    for (bool ok = dir.GetFirst(&name, "*.pem", wxDIR_FILES); ok; ok = dir.GetNext(&name)) {
        result += name + "\n";
    }
    return result;
}

bool addCertFile(const wxString& configFolder, const wxString& name, const wxString& contents) {
    const wxString shownPath = certPath(configFolder, name);
    if (shownPath.empty())
        return false;
    const std::string path(shownPath.fn_str());
    // The limit counts characters, so the UTF-8 bytes written can be more than kMaxCertFileLength.
    if (contents.length() > kMaxCertFileLength) {
        wxLogError(
            "The certificate file %s was not written: its contents are longer than %lu "
            "characters",
            shownPath, static_cast<unsigned long>(kMaxCertFileLength));
        return false;
    }

    struct stat st;
    // lstat does not follow a link, so a link shows as not regular. A missing target passes and is
    // created by the rename.
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        wxLogError("The certificate file %s was not written: it is not a regular file", shownPath);
        return false;
    }

    const size_t slash = path.rfind('/');
    // The temporary file sits in the target's folder, so rename replaces the target within one
    // file system. certPath always puts a "/" in the path, so rfind finds one.
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    // mkostemp creates the file exclusively with mode 0600.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        wxLogSysError("Cannot write the certificate file %s", shownPath);
        return false;
    }
    const std::string bytes = contents.utf8_string();
    bool ok = writeAll(fd, bytes) && fsync(fd) == 0;
    // errno is kept from the first failure, before close can overwrite it.
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // On any failure only the temporary file is removed; the target keeps its old contents.
        unlink(temp.c_str());
        wxLogSysError(error, "Cannot write the certificate file %s", shownPath);
        return false;
    }
    // Ownership is changed only once the new file is in place.
    chownToInvokingUser(shownPath);
    return true;
}

bool removeCertFile(const wxString& configFolder, const wxString& name) {
    const wxString shownPath = certPath(configFolder, name);
    if (shownPath.empty())
        return false;
    const std::string path(shownPath.fn_str());
    // unlink removes a symbolic link itself, so no lstat check is needed here.
    if (unlink(path.c_str()) != 0) {
        wxLogSysError("Cannot remove the certificate file %s", shownPath);
        return false;
    }
    return true;
}
