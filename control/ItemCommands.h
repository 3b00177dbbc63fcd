#pragma once
// The commands that name and describe hubs, groups and devices: "DEVICE
// NAME", "GROUP NAME", "HUB NAME", "DEVICE INFO", "GROUP INFO", "HUB INFO",
// "LIST", "LIST FULL" and "GET FULL STATE". The names are requests to the
// model; the texts are the model's, "LIST" puts its header and legend
// around the listing.

class IPCServer;

class ItemCommands {
public:
    static void addTo(IPCServer& server);
};
