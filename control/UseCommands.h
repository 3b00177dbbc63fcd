#pragma once
// The commands that use and stop using devices and groups: "CONNECT DEVICE",
// "DISCONNECT DEVICE", "CONNECT GROUP", "DISCONNECT GROUP" and
// "DISCONNECT ALL GROUPS". They post the same requests as the window; the
// first four then hold their "OK" until the hub's record shows the device
// or group in the state asked for (a waiter registered before the request is
// posted), else the reply is "FAILED".

class IPCServer;

class UseCommands {
public:
    static void addTo(IPCServer& server);
};
