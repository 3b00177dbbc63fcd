#pragma once
// The settings dialog: the client id, four switches (start minimized,
// auto-find hubs, hide unauthorized hubs, auto-register hub certificates) and
// four periods in seconds (hub search period and response wait, keep-alive
// period and timeout), with "restore defaults". Built on the stack by the
// Preferences command; the dialog runs modally inside the constructor and a
// Save is applied before it returns.
//
// Save is refused, with the reason shown, while the client id is empty or a
// period is not a whole number in its range (the keep-alive timeout must also
// be longer than the keep-alive period, or every healthy connection would be
// closed between two pings). A confirmed restore empties the configuration,
// removes the stored hub certificates (and, unless the client id is kept, the
// client certificate), switches auto-find off and makes the defaults the new
// reference, so a later Save stores only what the user changes afterwards.
//
// Threads: main thread only. Binds nothing on the application object.

#include <wx/dialog.h>
#include <wx/string.h>

class Application;
class wxCommandEvent;
class wxKeyEvent;
class wxTextCtrl;
struct WindowLookup;

class SettingsDialogController {
public:
    // The limits of the periods, in seconds. The response wait is the
    // finder's own range; the keep-alive timeout must also exceed the period.
    struct Range {
        long min;
        long max;
    };
    static const Range kLookupPeriodRange;
    static const Range kLookupWaitRange;
    static const Range kKeepAlivePeriodRange;
    static const Range kKeepAliveTimeoutRange;

    // Shows "settingsDialog" modally with `parent`; returns when it is closed
    // (after storing a Save).
    SettingsDialogController(wxWindow* parent, Application* application);
    ~SettingsDialogController();

    SettingsDialogController(const SettingsDialogController&) = delete;
    SettingsDialogController& operator=(const SettingsDialogController&) = delete;

    // What the settings dialog and its restore confirmation find in the
    // layout; both keep the layout's size.
    static WindowLookup layoutLookup();
    static WindowLookup restoreLookup();

    // A period as typed: blanks around a decimal number without sign, within
    // the range; false otherwise.
    static bool readPeriod(const wxString& text, const Range& range, long* value);

private:
    void handleSaveButtonPressed(wxCommandEvent& event);
    void handleCancelButtonPressed(wxCommandEvent& event);
    void handleCharHook(wxKeyEvent& event);
    void handleRestoreDefaultsButtonPressed(wxCommandEvent& event);

    bool bindControls();
    void readSettings();
    void fillControls();
    // Every control but the client id, from the reference values.
    void showSettings();
    // Whether the texts may be stored; otherwise tells the user why and puts
    // the focus on the field at fault.
    bool checkEntries();
    void refuseEntry(wxTextCtrl* field, const wxString& message);
    void saveSettings();
    void restoreDefaults(bool keepClientId);

    Application* application;
    wxDialog dialog;
    // Declared after `dialog`, whose child it is: it goes first.
    wxDialog restoreDialog;

    // The reference of every comparison at Save: the values read at opening,
    // or the defaults after a confirmed restore.
    wxString clientId;
    bool startMinimized = false;
    bool autoFind = false;
    bool hideUnauthorized = false;
    bool autoRegisterHubCert = true;
    wxString lookupPeriod;
    wxString lookupWait;
    wxString keepAlivePeriod;
    wxString keepAliveTimeout;
};
