#pragma once
// What the model's rules need from outside the core, set by the process at
// start: the client driver, the way to ask the user, and the two modes that
// let this client release devices and groups another client holds.

class ClientDriverSlot;
class UserPrompter;

struct ModelSeams {
    ClientDriverSlot* driver = nullptr;  // none: devices cannot be used
    UserPrompter* prompter = nullptr;    // never null once the model is built
    bool daemonMode = false;
    bool adminMode = false;

    bool mayReleaseAnyHolder() const { return daemonMode || adminMode; }
};
