/*
 * Reads a Setting through the application's typed readers, or gives its default when no
 * application is passed. It also builds the user-name keys from hub texts, each text passed
 * through configKeyComponent so it stays a single component: groupNameKey("AB12", 3) gives
 * "/Group/AB12.3".
 */
#include "core/ConfigKeys.h"

#include "core/Application.h"
#include "core/ConfigKey.h"

bool readSetting(Application* app, const Setting<bool>& setting) {
    return app ? app->configReadBool(setting.key, setting.fallback) : setting.fallback;
}

int readSetting(Application* app, const Setting<int>& setting) {
    return app ? app->configReadInt(setting.key, setting.fallback) : setting.fallback;
}

long readSetting(Application* app, const Setting<long>& setting) {
    return app ? app->configReadLong(setting.key, setting.fallback) : setting.fallback;
}

wxString readSetting(Application* app, const Setting<const char*>& setting) {
    return app ? app->configReadString(setting.key, setting.fallback) : wxString(setting.fallback);
}

wxString hubNameKey(const wxString& serverSerial) {
    return "/Hubs/" + configKeyComponent(serverSerial);
}

wxString groupNameKey(const wxString& serverSerial, int group) {
    return wxString::Format("/Group/%s.%d", configKeyComponent(serverSerial), group);
}

// Vendor and product ids are printed in decimal.
wxString deviceNameKey(int idVendor, int idProduct, const wxString& deviceSerial) {
    return wxString::Format("/Device/%d.%d.%s", idVendor, idProduct,
                            configKeyComponent(deviceSerial));
}
