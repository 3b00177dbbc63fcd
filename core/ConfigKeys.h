#pragma once
// Every key of the configuration file that the client reads or writes, in one
// place: a fixed key with a fixed default is a Setting, read with
// readSetting(); a key whose default is decided at run time is a plain key
// (its default is named beside it); keys built from a hub's names are made by
// the functions at the end, so each is spelled once.

#include <wx/string.h>

#include <cstdint>

class Application;

template <class T>
struct Setting {
    const char* key;
    T fallback;
};

namespace config {

// [General]
// Default: Application::autoFindAtStart (the start option).
constexpr const char* kAutoFind = "/General/AutoFind";
constexpr const char* kAdminMode = "/General/AdminMode";  // default false, read at start
constexpr const char* kPresavedPasswords = "/General/PresavedPasswords";
constexpr Setting<const char*> kLanguage{"/General/Language", "EN-US"};
constexpr Setting<bool> kQualifyByName{"/General/QualifyByName", false};
constexpr Setting<bool> kQualifyByInterface{"/General/QualifyByInterface", false};
constexpr Setting<bool> kEncryptAll{"/General/EncryptAll", true};
constexpr Setting<bool> kAutoRegisterHubCert{"/General/AutoRegisterHubCert", true};
constexpr Setting<bool> kOptimizeIsoOut{"/General/OptimizeIsoOut", false};
constexpr Setting<const char*> kSslClientCert{"/General/SSLClientCert", ""};
constexpr Setting<const char*> kSslCaFile{"/General/SSLCAFile", ""};
constexpr Setting<int> kBonjourLookupTimeout{"/General/BonjourLookupTimeout", 4};
constexpr Setting<long> kAutoRefreshLookupPeriod{"/General/AutoRefreshLookupPeriod", 30};
// Seconds as text: a number the C library reads, below 0 taken as 0.
constexpr Setting<const char*> kAutoUseDelaySec{"/General/AutoUseDelaySec", "0"};
constexpr Setting<const char*> kRetryAutoUseDelaySec{"/General/RetryAutoUseDelaySec", "2"};
// The window's settings.
constexpr Setting<bool> kAlwaysOnTop{"/General/AlwaysOnTop", false};
constexpr Setting<bool> kAutoMinimize{"/General/AutoMinimize", false};
// Spelled so in the file.
constexpr Setting<bool> kHideUnauthorized{"/General/HideUnathorized", false};
constexpr Setting<const char*> kShowMenuItems{"/General/ShowMenuItems", ""};
constexpr Setting<const char*> kHideMenuItems{"/General/HideMenuItems", ""};
constexpr Setting<long> kMainFrameX{"/General/MainFrameX", -1};
constexpr Setting<long> kMainFrameY{"/General/MainFrameY", -1};
// Default: the window's smallest size.
constexpr const char* kMainFrameWidth = "/General/MainFrameWidth";
constexpr const char* kMainFrameHeight = "/General/MainFrameHeight";

// [Settings]
constexpr Setting<const char*> kClientId{"/Settings/ClientId", ""};
// The longest client id the window accepts, in characters (the login
// carries at most 63 bytes of it).
constexpr int kClientIdMaxLength = 63;
constexpr Setting<const char*> kManualHubs{"/Settings/ManualHubs", ""};
constexpr Setting<const char*> kHiddenHubs{"/Settings/HiddenHubs", ""};

// [Transport]
constexpr Setting<int> kKeepAlivePeriod{"/Transport/KeepAlivePeriod", 3};
constexpr Setting<int> kKeepAliveTimeout{"/Transport/KeepAliveTimeout", 10};
// Default: the keep-alive timeout (also when 0 or below).
constexpr const char* kLoginTimeout = "/Transport/LoginTimeout";
// Seconds a hub may take in nothing of what waits to go to it before it is
// dropped as one that stopped reading; never less than the keep-alive
// timeout (hub/Connection.h tells why five minutes).
constexpr Setting<int> kNotReadingTimeout{"/Transport/NotReadingTimeout", 300};
constexpr Setting<long> kConnectErrorCloseDelayMs{"/Transport/ConnectErrorCloseDelayMs", 3000};
constexpr Setting<long> kCompressionLimit{"/Transport/CompressionLimit", 384};
constexpr Setting<long> kPassphraseTimeoutMs{"/Transport/PassphraseTimeoutMs", 120 * 1000};
constexpr Setting<long> kConnectTimeoutMs{"/Transport/ConnectTimeoutMs", 7000};
constexpr Setting<long> kHandshakeTimeoutMs{"/Transport/HandshakeTimeoutMs", 15000};
constexpr Setting<long> kShutdownWaitMs{"/Transport/ShutdownWaitMs", 10000};
// How long a hub whose connection finds no room in the thread budget waits
// before it is tried again (hub/HubsWaitingForThreads.h).
constexpr Setting<long> kThreadWaitRetryMs{"/Transport/ThreadWaitRetryMs", 10000};

// [AutoShare], [AutoConnect]: every group of every hub; the keys of one hub
// and of one group are made by AutoUseRules.
constexpr Setting<bool> kAutoShareAll{"/AutoShare/All", false};

// [Admin]: the limits of a hub-administration script (admin/ScriptSettings.h);
// 0 or below means the default.
constexpr Setting<long> kScriptMaxCallDepth{"/Admin/ScriptMaxCallDepth", 1000};
constexpr Setting<long> kScriptMaxSteps{"/Admin/ScriptMaxSteps", 50'000'000};
constexpr Setting<long> kScriptMaxMilliseconds{"/Admin/ScriptMaxMilliseconds", 10'000};
constexpr Setting<long> kScriptMaxMemory{"/Admin/ScriptMaxMemory", 128L << 20};
constexpr Setting<long> kScriptMaxFileSize{"/Admin/ScriptMaxFileSize", 8L << 20};
// What a hub's administration package may be: its size in bytes, how deep
// its layout nests elements and how many controls it builds.
constexpr Setting<long> kPackageMaxSize{"/Admin/PackageMaxSize", 8L << 20};
constexpr Setting<long> kLayoutMaxDepth{"/Admin/LayoutMaxDepth", 64};
constexpr Setting<long> kLayoutMaxControls{"/Admin/LayoutMaxControls", 2000};

// [Events]: the hook commands, "/Events/<family>.<which>" (ClientHooks).
constexpr const char* kEventsGroup = "/Events/";

}  // namespace config

// A setting's value; without an application (tests of a lone part), its
// default.
bool readSetting(Application* app, const Setting<bool>& setting);
int readSetting(Application* app, const Setting<int>& setting);
long readSetting(Application* app, const Setting<long>& setting);
wxString readSetting(Application* app, const Setting<const char*>& setting);

// The user's names for a hub, a group and a device, kept by serial number
// (each hub text made a safe key component).
wxString hubNameKey(const wxString& serverSerial);
wxString groupNameKey(const wxString& serverSerial, int group);
wxString deviceNameKey(int idVendor, int idProduct, const wxString& deviceSerial);
